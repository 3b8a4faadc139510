// showSaveDialog through GTK's own save chooser, driven with real key
// presses, and writeFileBytes: only the file just chosen is written, once,
// from the page that asked; the chooser asks before replacing a file; the
// written file holds exactly the bytes sent and nothing is left beside it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, writeFileSync, readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, tempDir, removeDir } from '../lib/app.mjs';
import { hostCall, startHostCall, waitFor } from '../lib/page.mjs';
import { SAVE_CHOOSER, focusChooser, keys, replaceQuestionShown, saveAs } from '../lib/chooser.mjs';

const write = (driver, path, bytes) =>
  hostCall(driver, 'writeFileBytes', { path, data: Buffer.from(bytes).toString('base64') }, 15000);

test('writeFileBytes writes only the file just chosen in the save chooser, whole', async () => {
  const root = tempDir();
  try {
    const home = join(root, 'home');
    mkdirSync(home);
    const existing = join(home, 'exists.json');
    writeFileSync(existing, 'the old backup');

    await withApp({ env: { HOME: home } }, async ({ driver }) => {
      // Before any choice nothing may be written.
      const early = await write(driver, join(home, 'board.json'), 'x');
      assert.equal(early.error?.code, 'host/not-allowed', JSON.stringify(early));

      // The suggested name, in the home folder.
      const options = { suggestedName: 'board.json', filters: [{ name: 'Backup', extensions: ['json'] }] };
      const choosing = await startHostCall(driver, 'showSaveDialog', { options });
      await focusChooser(SAVE_CHOOSER);
      keys('Return');
      const chosen = await choosing.reply(15000);
      const board = join(home, 'board.json');
      assert.deepEqual({ ok: chosen.ok, value: chosen.value }, { ok: true, value: board });

      const content = randomBytes(3 * 1024 * 1024 + 5);
      for (const [what, path, code] of [
        ['another file', existing, 'host/not-allowed'],
        ['a file beside it', join(home, 'other.json'), 'host/not-allowed'],
        ['the chosen file', board, undefined],
        ['the chosen file once more', board, 'host/not-allowed'],
      ]) {
        const reply = await write(driver, path, what === 'the chosen file' ? content : Buffer.from(what));
        assert.equal(reply.error?.code, code, `${what}: ${JSON.stringify(reply).slice(0, 300)}`);
      }
      assert.ok(readFileSync(board).equals(content), 'the written file differs from the bytes sent');
      assert.equal(readFileSync(existing, 'utf8'), 'the old backup');
      assert.equal(existsSync(join(home, 'other.json')), false);

      // A file that exists: the chooser asks first; saying no keeps the chooser open.
      const replacing = await startHostCall(driver, 'showSaveDialog', { options });
      await saveAs('exists.json');
      await waitFor(replaceQuestionShown, 'the question before replacing');
      keys('Escape');
      await waitFor(() => !replaceQuestionShown(), 'the question to close');
      await focusChooser(SAVE_CHOOSER);
      keys('Return');
      await waitFor(replaceQuestionShown, 'the question again');
      keys('Return'); // Replace is its default answer
      const replaced = await replacing.reply(15000);
      assert.deepEqual({ ok: replaced.ok, value: replaced.value }, { ok: true, value: existing });
      const written = await write(driver, existing, '{"format":"orvanti-backup"}');
      assert.equal(written.ok, true, JSON.stringify(written));
      assert.equal(readFileSync(existing, 'utf8'), '{"format":"orvanti-backup"}');
      // (GTK keeps its settings and caches in the dot folders.)
      const files = readdirSync(home).filter((name) => !['.cache', '.config', '.local'].includes(name));
      assert.deepEqual(files.sort(), ['board.json', 'exists.json'], 'something was left beside the files');

      // A cancel answers null and allows nothing.
      const cancelling = await startHostCall(driver, 'showSaveDialog', {});
      await focusChooser(SAVE_CHOOSER);
      keys('Escape');
      const cancelled = await cancelling.reply(15000);
      assert.deepEqual({ ok: cancelled.ok, value: cancelled.value }, { ok: true, value: null });
      assert.equal((await write(driver, existing, 'x')).error?.code, 'host/not-allowed');

      // A choice belongs to the page that asked: after a reload it allows nothing.
      const again = await startHostCall(driver, 'showSaveDialog', { options: { suggestedName: 'late.json' } });
      await focusChooser(SAVE_CHOOSER);
      keys('Return');
      assert.equal((await again.reply(15000)).value, join(home, 'late.json'));
      await driver.navigate().refresh();
      await waitFor(() => driver.executeScript('return document.readyState === "complete"'), 'the reload');
      assert.equal((await write(driver, join(home, 'late.json'), 'x')).error?.code, 'host/not-allowed');
      assert.equal(existsSync(join(home, 'late.json')), false);
      assert.equal(readFileSync(existing, 'utf8'), '{"format":"orvanti-backup"}');
    });
    // The chooser's additions to the shared list of recent files were taken back.
    const recent = join(home, '.local', 'share', 'recently-used.xbel');
    const listed = existsSync(recent) ? readFileSync(recent, 'utf8') : '';
    for (const name of ['board.json', 'exists.json', 'late.json']) assert.equal(listed.includes(name), false, name);
  } finally {
    removeDir(root);
  }
});
