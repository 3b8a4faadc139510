// The path rule of the host calls on the real program: relative paths are
// refused, "~/" is the home folder; checkPaths answers many paths in one
// call; showInFileManager reaches the file manager on the session bus, and
// without one, the folder reaches the default handler.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { withApp, tempDir, removeDir } from '../lib/app.mjs';
import { hostCall, waitFor } from '../lib/page.mjs';
import { recorderRegistry } from '../lib/handlers.mjs';
import { privateBus } from '../lib/fileManager.mjs';

test('openPath refuses relative paths and opens ~/ paths in the home folder', async () => {
  const root = tempDir();
  try {
    const registry = recorderRegistry(root);
    const home = join(root, 'home');
    mkdirSync(join(home, 'My Docs'), { recursive: true });
    await withApp({ env: { ...registry.env, HOME: home } }, async ({ driver }) => {
      for (const relative of ['docs', 'x/y', 'example.org', 'www.example.org/a']) {
        const reply = await hostCall(driver, 'openPath', { path: relative });
        assert.equal(reply.ok, false, `${relative}: ${JSON.stringify(reply)}`);
        assert.equal(reply.error.code, 'host/bad-request', relative);
        assert.match(reply.error.message, /relative path/, relative);
      }
      const reply = await hostCall(driver, 'openPath', { path: '~/My Docs' });
      assert.equal(reply.ok, true, JSON.stringify(reply));
      const lines = await waitFor(() => registry.received().length > 0 && registry.received(), 'the recorder');
      assert.deepEqual(lines, [join(home, 'My Docs')]);
    });
  } finally {
    removeDir(root);
  }
});

test('checkPaths answers each of many paths in one call', async () => {
  const root = tempDir();
  try {
    const home = join(root, 'home');
    mkdirSync(home);
    writeFileSync(join(home, 'in home.txt'), 'x');
    writeFileSync(join(root, 'file.txt'), 'x');
    mkdirSync(join(root, 'folder'));
    symlinkSync(join(root, 'gone'), join(root, 'dangling'));
    await withApp({ env: { HOME: home } }, async ({ driver }) => {
      const cases = [
        [join(root, 'file.txt'), true],
        [join(root, 'folder'), true],
        [join(root, 'missing.txt'), false],
        [join(root, 'dangling'), false],
        ['~/in home.txt', true],
        ['~/not in home.txt', false],
        ['file.txt', false],
      ];
      // A board's worth and more: the same cases many times over, in order.
      const paths = Array.from({ length: 5000 }, (_, i) => cases[i % cases.length][0]);
      const reply = await hostCall(driver, 'checkPaths', { paths }, 20000);
      assert.equal(reply.ok, true, JSON.stringify(reply).slice(0, 300));
      assert.deepEqual(reply.value.exists, paths.map((_, i) => cases[i % cases.length][1]));

      const over = await hostCall(driver, 'checkPaths', { paths: Array(10001).fill('/') }, 20000);
      assert.equal(over.ok, false);
      assert.equal(over.error.code, 'host/bad-request');
      const notText = await hostCall(driver, 'checkPaths', { paths: ['/', 7] });
      assert.equal(notText.error?.code, 'host/bad-request');
    });
  } finally {
    removeDir(root);
  }
});

test('showInFileManager asks the file manager on the session bus, else opens the folder', async () => {
  const root = tempDir();
  const bus = await privateBus(root);
  try {
    const registry = recorderRegistry(root);
    const home = join(root, 'home');
    const docs = join(home, 'Docs & more');
    mkdirSync(docs, { recursive: true });
    const report = join(docs, 'report 2026.pdf');
    writeFileSync(report, '%PDF');
    await bus.startFileManager();

    await withApp({ env: { ...registry.env, ...bus.env, HOME: home } }, async ({ driver }) => {
      for (const path of [report, '~/Docs & more']) {
        const reply = await hostCall(driver, 'showInFileManager', { path }, 15000);
        assert.equal(reply.ok, true, `${path}: ${JSON.stringify(reply)}`);
      }
      const calls = await bus.waitForCalls(2);
      assert.deepEqual(calls, [
        { method: 'ShowItems', uris: [pathToFileURL(report).href], startupId: '' },
        { method: 'ShowItems', uris: [pathToFileURL(docs).href], startupId: '' },
      ]);
      assert.deepEqual(registry.received(), [], 'the default handler was started as well');

      for (const [path, code] of [
        ['docs', 'host/bad-request'],
        [join(root, 'missing.pdf'), 'host/not-found'],
      ]) {
        const reply = await hostCall(driver, 'showInFileManager', { path });
        assert.equal(reply.error?.code, code, `${path}: ${JSON.stringify(reply)}`);
      }

      // No file manager any more: the folder that holds the file reaches the default handler.
      await bus.stopFileManager();
      const reply = await hostCall(driver, 'showInFileManager', { path: report }, 15000);
      assert.equal(reply.ok, true, JSON.stringify(reply));
      const lines = await waitFor(() => registry.received().length > 0 && registry.received(), 'the default handler');
      assert.deepEqual(lines, [docs]);
      assert.equal(bus.calls().length, 2);
    });
  } finally {
    await bus.stop();
    removeDir(root);
  }
});
