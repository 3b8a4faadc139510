// Password recovery on the local backend: unknown addresses, malformed ones,
// and a request that goes out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, tempDir, removeDir } from '../lib/app.mjs';
import { byId, path, waitFor } from '../lib/page.mjs';
import { fill, followLink, textOf, errorText, signInShown, valueOf } from '../lib/screens.mjs';
import { createAccount } from '../lib/localBackend.mjs';

const outbox = (dataDir) => {
  try {
    return readdirSync(join(dataDir, 'outbox'));
  } catch {
    return [];
  }
};

test('a reset for an unknown address shows "Error: " and auth/user-not-found, and sends nothing', async () => {
  await withApp({}, async (app) => {
    const { driver, dataDir } = app;
    await followLink(driver, '/reset');
    await fill(driver, 'inputEmail', 'nobody.known@example.com');
    await (await byId(driver, 'btnSubmit')).click();
    const shown = await errorText(driver, 'errorReset');
    assert.ok(shown.startsWith('Error: '), shown);
    assert.ok(shown.includes('auth/user-not-found'), shown);
    assert.equal(await path(driver), '/reset');
    assert.equal(await valueOf(driver, 'inputEmail'), 'nobody.known@example.com');
    assert.deepEqual(outbox(dataDir), []);
    const lines = await app.consoleLines();
    assert.ok(lines.some((l) => l.startsWith('An error has occured: ') && l.includes('auth/user-not-found')));

    // A malformed address: the fixed Spanish text, whatever the language.
    await fill(driver, 'inputEmail', 'nobody@example');
    await (await byId(driver, 'btnSubmit')).click();
    await waitFor(async () => (await textOf(driver, 'errorReset')) === 'Introduzca un email válido', 'the address error');
  });
});

test('a reset for a known address ends on the sign-in screen and leaves a message in the outbox', async () => {
  const dataDir = tempDir();
  try {
    await createAccount(dataDir, 'forgetful@example.com', 'old-password-1');
    await withApp({ dataDir }, async (app) => {
      const { driver } = app;
      await followLink(driver, '/reset');
      await fill(driver, 'inputEmail', 'forgetful@example.com');
      await (await byId(driver, 'btnSubmit')).click();
      await waitFor(async () => (await path(driver)) === '/' && signInShown(driver), 'the sign-in screen');
      assert.equal(await textOf(driver, 'errorLogin'), '');
      assert.equal(await valueOf(driver, 'inputEmail'), '');
      assert.ok((await app.consoleLines()).includes('success'));
      const sent = outbox(dataDir);
      assert.equal(sent.length, 1, sent.join(' '));
      // Only the addressee is checked: the message carries the reset code.
      assert.match(readFileSync(join(dataDir, 'outbox', sent[0]), 'utf8'), /^To: forgetful@example\.com$/m);
    });
  } finally {
    removeDir(dataDir);
  }
});
