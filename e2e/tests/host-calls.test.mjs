// Host calls from the page: they answer, readFileBytes gives exact bytes,
// openPath reaches the system's default handler, and sub-frames cannot call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync, chmodSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, tempDir, removeDir, repoRoot } from '../lib/app.mjs';
import { hostCall, replyBytes, waitFor } from '../lib/page.mjs';
import { recorderRegistry } from '../lib/handlers.mjs';

const fixture = join(repoRoot, 'e2e', 'fixtures', 'all-bytes.bin');

test('readFileBytes answers exact bytes and rejects what cannot be read', async () => {
  const dir = tempDir();
  try {
    const big = randomBytes(3 * 1024 * 1024 + 17);
    writeFileSync(join(dir, 'big.bin'), big);
    const bigger = randomBytes(13 * 1024 * 1024 + 1);
    writeFileSync(join(dir, 'bigger.bin'), bigger);
    writeFileSync(join(dir, 'empty'), '');
    writeFileSync(join(dir, 'locked'), 'secret');
    chmodSync(join(dir, 'locked'), 0o000);
    mkdirSync(join(dir, 'a folder'));

    await withApp({}, async ({ driver }) => {
      const small = await hostCall(driver, 'readFileBytes', { path: fixture });
      assert.equal(small.ok, true, JSON.stringify(small.error));
      assert.deepEqual(replyBytes(small), readFileSync(fixture));

      const empty = await hostCall(driver, 'readFileBytes', { path: join(dir, 'empty') });
      assert.equal(empty.ok, true, JSON.stringify(empty.error));
      assert.equal(replyBytes(empty).length, 0);

      // Large files, read at once (they travel to the page in parts, one file
      // after the other): compared by digest, computed in the page from the
      // decoded bytes.
      const digests = await driver.executeAsyncScript(
        `
        const [paths, done] = arguments;
        const one = (path, id) => new Promise((resolve) => {
          document.addEventListener('orvanti-host-reply', async function onReply(e) {
            const reply = JSON.parse(e.detail);
            if (reply.id !== id) return;
            document.removeEventListener('orvanti-host-reply', onReply);
            if (!reply.ok) return resolve({ error: reply.error });
            const bin = atob(reply.value.base64);
            const bytes = new Uint8Array(bin.length);
            for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
            const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
            resolve({ length: bytes.length, sha256: [...hash].map((b) => b.toString(16).padStart(2, '0')).join('') });
          });
          document.dispatchEvent(new CustomEvent('orvanti-host-call', { detail: JSON.stringify({ id, method: 'readFileBytes', args: { path } }) }));
        });
        Promise.all(paths.map((path, i) => one(path, 777001 + i))).then(done);
        `,
        [join(dir, 'big.bin'), join(dir, 'bigger.bin'), join(dir, 'big.bin')],
      );
      const digest = (bytes) => ({ length: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') });
      assert.deepEqual(digests, [digest(big), digest(bigger), digest(big)]);

      const root = process.getuid?.() === 0;
      const failing = [
        ['a missing path', { path: join(dir, 'no such file') }],
        ['a folder', { path: join(dir, 'a folder') }],
        ['no path at all', {}],
        ['an empty path', { path: '' }],
        ['a path that is not text', { path: 42 }],
        // the text after a NUL would be cut off: the readable file before it must not be read
        ['a path with a NUL', { path: `${fixture}\u0000.png` }],
        // root reads any file whatever its mode
        ...(root ? [] : [['an unreadable file', { path: join(dir, 'locked') }]]),
      ];
      for (const [what, args] of failing) {
        const reply = await hostCall(driver, 'readFileBytes', args);
        assert.equal(reply.timeout, undefined, `${what}: no reply`);
        assert.equal(reply.ok, false, `${what}: answered ${JSON.stringify(reply).slice(0, 200)}`);
        assert.match(reply.error.code, /^host\//, what);
        assert.ok(reply.error.message.length > 0, `${what}: empty error text`);
      }

      // The host is still there after the failures.
      const again = await hostCall(driver, 'readFileBytes', { path: fixture });
      assert.equal(again.ok, true);
    });
  } finally {
    chmodSync(join(dir, 'locked'), 0o600);
    removeDir(dir);
  }
});

test('malformed host calls get an error reply and the host keeps answering', async () => {
  await withApp({}, async ({ driver }) => {
    const unknown = await hostCall(driver, 'noSuchMethod', {});
    assert.equal(unknown.ok, false);
    assert.match(unknown.error.code, /^host\//);

    // Not JSON at all: no id to answer to, so nothing settles; the host must simply survive it.
    await driver.executeScript(
      `document.dispatchEvent(new CustomEvent('orvanti-host-call', { detail: '{not json' }));`,
    );
    const after = await hostCall(driver, 'readFileBytes', { path: fixture });
    assert.equal(after.ok, true, JSON.stringify(after));
  });
});

test('openPath hands web addresses, folders and files to the default handler', async () => {
  const root = tempDir();
  try {
    const registry = recorderRegistry(root);
    const folder = join(root, 'a folder; echo pwned');
    mkdirSync(folder);
    const note = join(root, 'note $(touch pwned).txt');
    writeFileSync(note, 'plain text\n');
    const url = 'https://example.com/search?q=a&b=$(touch%20pwned)#top';

    await withApp({ env: registry.env }, async ({ driver }) => {
      for (const target of [url, folder, note]) {
        const reply = await hostCall(driver, 'openPath', { path: target });
        assert.equal(reply.ok, true, `${target}: ${JSON.stringify(reply)}`);
      }
      const lines = await waitFor(() => registry.received().length >= 3 && registry.received(), 'the recorder');
      // A handler taking %u gets web addresses as they are and local files as
      // paths: one argument each, shell characters untouched.
      assert.deepEqual(lines.sort(), [folder, note, url].sort());
      for (const dir of [root, process.cwd()]) assert.equal(existsSync(join(dir, 'pwned')), false, `${dir}/pwned`);

      const missing = await hostCall(driver, 'openPath', { path: join(root, 'not there', 'x.zzqq') });
      assert.equal(missing.ok, false, JSON.stringify(missing));
      assert.ok(missing.error.message.length > 0);
      const noScheme = await hostCall(driver, 'openPath', { path: 'orvanti-e2e-unknown-scheme:x' });
      assert.equal(noScheme.ok, false, JSON.stringify(noScheme));
      // A NUL would cut the text the handler gets: refused, and the handler is not started.
      const cut = await hostCall(driver, 'openPath', { path: `${note}\u0000.png` });
      assert.equal(cut.ok, false, JSON.stringify(cut));
      assert.equal(cut.error.code, 'host/bad-request');
      assert.equal(registry.received().length, 3);
    });
  } finally {
    removeDir(root);
  }
});

test('a sub-frame cannot reach the host', async () => {
  await withApp({}, async ({ driver }) => {
    // The page itself can call (the control for the cases below).
    const fromPage = await hostCall(driver, 'readFileBytes', { path: fixture });
    assert.equal(fromPage.ok, true);

    // Frames the test injects try every way they have: the message handler,
    // the bridge's event on their own document, and on the parent's.
    const results = await driver.executeAsyncScript(
      `
      const [path, done] = arguments;
      const probe = (label) => \`<script>
        const out = { label: '\${label}', webkit: typeof window.webkit, own: 'no reply', parent: 'not tried' };
        const call = (doc, id) => new Promise((resolve) => {
          const t = setTimeout(() => resolve('no reply'), 1500);
          doc.addEventListener('orvanti-host-reply', (e) => {
            const r = JSON.parse(e.detail);
            if (r.id === id) { clearTimeout(t); resolve(r.ok ? 'answered' : 'refused ' + r.error.code); }
          });
          doc.dispatchEvent(new CustomEvent('orvanti-host-call', { detail: JSON.stringify({ id, method: 'readFileBytes', args: { path: \${JSON.stringify(path)} } }) }));
        });
        (async () => {
          try { window.webkit.messageHandlers.orvanti.postMessage('{}'); out.webkit = 'posted'; } catch (e) { out.webkitError = String(e.name); }
          out.own = await call(document, 4101);
          try { out.parent = await call(parent.document, 4102); } catch (e) { out.parent = 'blocked ' + e.name; }
          parent.postMessage(JSON.stringify(out), '*');
        })();
      <\\/script>\`;
      const frames = [
        ['sandboxed srcdoc', (f) => { f.setAttribute('sandbox', 'allow-scripts'); f.srcdoc = probe('sandboxed srcdoc'); }],
        ['data: URL', (f) => { f.src = 'data:text/html,' + encodeURIComponent(probe('data: URL')); }],
        ['srcdoc', (f) => { f.srcdoc = probe('srcdoc'); }],
      ];
      const results = {};
      window.addEventListener('message', (e) => {
        try { const r = JSON.parse(e.data); results[r.label] = r; } catch {}
        if (Object.keys(results).length === frames.length) done(results);
      });
      for (const [, setup] of frames) { const f = document.createElement('iframe'); setup(f); document.body.appendChild(f); }
      setTimeout(() => done(results), 8000);
      `,
      fixture,
    );

    for (const label of ['sandboxed srcdoc', 'data: URL', 'srcdoc']) {
      const r = results[label];
      assert.ok(r, `${label}: the frame did not report`);
      assert.equal(r.webkit, 'undefined', `${label}: window.webkit is visible`);
      assert.notEqual(r.own, 'answered', `${label}: a call on its own document was answered`);
    }
    // Frames of another origin cannot even touch the page's document.
    for (const label of ['sandboxed srcdoc', 'data: URL']) {
      assert.match(results[label].parent, /^blocked/, `${label}: ${results[label].parent}`);
    }
  });
});
