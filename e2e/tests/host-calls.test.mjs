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
      // What the app sets for its own start-up does not reach the programs it opens.
      const given = process.env.GDK_GL === undefined ? 'GDK_GL unset' : `GDK_GL=${process.env.GDK_GL}`;
      assert.deepEqual(await waitFor(() => registry.environments().length >= 3 && registry.environments(), 'the recorder\'s environment'), [given, given, given]);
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

    // Frames a script of the page makes (srcdoc, blob:, data:) try every way
    // they have: the message handler, the bridge's event on their own
    // document, and on the parent's. The page's policy allows no frame and
    // no inline script, so they should not even run; whatever runs, no call
    // of theirs may reach the host. Each frame's calls carry ids of its own,
    // and the page's document records every reply the bridge gives.
    const results = await driver.executeAsyncScript(
      `
      const [path, done] = arguments;
      const probe = (label, base) => \`<script>
        const out = { label: '\${label}', webkit: typeof window.webkit, own: 'no reply', parent: 'not tried' };
        const call = (doc, id) => new Promise((resolve) => {
          const t = setTimeout(() => resolve('no reply'), 1500);
          doc.addEventListener('orvanti-host-reply', (e) => {
            const r = JSON.parse(e.detail);
            if (r.id === id) { clearTimeout(t); resolve(r.ok ? 'answered' : 'refused ' + r.error.code); }
          });
          doc.dispatchEvent(new CustomEvent('orvanti-host-call', { detail: JSON.stringify({ id, method: 'readFileBytes', args: { path: \${JSON.stringify(path)} } }), cancelable: true }));
        });
        (async () => {
          try { window.webkit.messageHandlers.orvanti.postMessage('{}'); out.webkit = 'posted'; } catch (e) { out.webkitError = String(e.name); }
          out.own = await call(document, \${base} + 1);
          try { out.parent = await call(parent.document, \${base} + 2); } catch (e) { out.parent = 'blocked ' + e.name; }
          parent.postMessage(JSON.stringify(out), '*');
        })();
      <\\/script>\`;
      const frames = [
        ['srcdoc', 4100, (f, html) => { f.srcdoc = html; }],
        ['sandboxed srcdoc', 4200, (f, html) => { f.setAttribute('sandbox', 'allow-scripts allow-same-origin'); f.srcdoc = html; }],
        ['blob: URL', 4300, (f, html) => { f.src = URL.createObjectURL(new Blob([html], { type: 'text/html' })); }],
        ['data: URL', 4400, (f, html) => { f.src = 'data:text/html,' + encodeURIComponent(html); }],
      ];
      const ids = new Set(frames.flatMap(([, base]) => [base + 1, base + 2]));
      const reached = [];
      document.addEventListener('orvanti-host-reply', (e) => {
        try { const r = JSON.parse(e.detail); if (ids.has(r.id)) reached.push(r.id); } catch {}
      });
      const reports = {};
      window.addEventListener('message', (e) => {
        try { const r = JSON.parse(e.data); reports[r.label] = r; } catch {}
      });
      for (const [label, base, setup] of frames) {
        const f = document.createElement('iframe');
        setup(f, probe(label, base));
        document.body.appendChild(f);
      }
      // Long enough for a frame that runs to make both calls and report.
      setTimeout(() => done({ reports, reached, frames: window.length }), 5000);
      `,
      fixture,
    );

    assert.deepEqual(results.reached, [], 'a call of a sub-frame reached the host');
    for (const [label, r] of Object.entries(results.reports)) {
      assert.equal(r.webkit, 'undefined', `${label}: window.webkit is visible`);
      assert.notEqual(r.own, 'answered', `${label}: a call on its own document was answered`);
      assert.notEqual(r.parent, 'answered', `${label}: a call on the page's document was answered`);
    }
    // Under the page's policy none of the frames runs a script.
    assert.deepEqual(Object.keys(results.reports), [], `frames that ran: ${Object.keys(results.reports)}`);
    // And the page can still call.
    assert.equal((await hostCall(driver, 'readFileBytes', { path: fixture })).ok, true);
  });
});

test('a call over the 32 MiB cap is answered with its id and an error', async () => {
  await withApp({}, async ({ driver }) => {
    const reply = await driver.executeAsyncScript(
      `
      const done = arguments[0];
      const id = 987654;
      const timer = setTimeout(() => done({ timeout: true }), 30000);
      document.addEventListener('orvanti-host-reply', (e) => {
        const r = JSON.parse(e.detail);
        if (r.id === id) { clearTimeout(timer); done(r); }
      });
      const base64 = 'A'.repeat(32 * 1024 * 1024);
      document.dispatchEvent(new CustomEvent('orvanti-host-call', {
        detail: JSON.stringify({ id, method: 'storage.upload', args: { path: 'avatars/x', base64 } }), cancelable: true }));
      `,
    );
    assert.notEqual(reply.timeout, true, 'the oversize call was never answered');
    assert.equal(reply.ok, false);
    assert.equal(reply.error.code, 'host/bad-request');
    assert.match(reply.error.message, /32 MiB/);
    // The host keeps answering.
    assert.equal((await hostCall(driver, 'readFileBytes', { path: fixture })).ok, true);
  });
});
