// showOpenDialog through GTK's own file chooser, driven with real key presses
// through the X server: the chosen path comes back, the host keeps answering
// other calls while the chooser is open, cancelling answers null, and the
// account's shared list of recently used files keeps only what it held.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, tempDir, removeDir, closeWindow } from '../lib/app.mjs';
import { hostCall, startHostCall, replyBytes } from '../lib/page.mjs';
import { chooseInHome, focusChooser, keys } from '../lib/chooser.mjs';

// A recently-used list as another program left it: one entry of its own.
function recentList(otherUri) {
  const now = new Date().toISOString();
  return `<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="${otherUri}" added="${now}" modified="${now}" visited="${now}">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="Other Editor" exec="&apos;other-editor %u&apos;" modified="${now}" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
`;
}

const entriesOf = (file) => [...readFileSync(file, 'utf8').matchAll(/<bookmark href="([^"]*)"/g)].map((m) => m[1]);

test('showOpenDialog answers the file chosen in the chooser, null when cancelled, and leaves the recent list as it was', async () => {
  const root = tempDir();
  try {
    const home = join(root, 'home');
    const dataHome = join(home, '.local', 'share');
    mkdirSync(dataHome, { recursive: true });
    const picked = join(home, 'pick.txt');
    writeFileSync(picked, 'picked\n');
    writeFileSync(join(home, 'skip.png'), 'not text\n');
    const otherFile = join(root, 'report.txt');
    writeFileSync(otherFile, 'report\n');
    const otherUri = `file://${otherFile}`;
    const recent = join(dataHome, 'recently-used.xbel');
    writeFileSync(recent, recentList(otherUri));

    await withApp({ env: { HOME: home, XDG_DATA_HOME: dataHome } }, async (app) => {
      const { driver } = app;
      const options = { filters: [{ name: 'Text', extensions: ['txt'] }] };
      const choosing = await startHostCall(driver, 'showOpenDialog', { options });
      await focusChooser();

      // The chooser does not hold the host up: another call is answered.
      const meanwhile = await hostCall(driver, 'readFileBytes', { path: picked });
      assert.equal(meanwhile.ok, true, JSON.stringify(meanwhile.error));
      assert.equal(replyBytes(meanwhile).toString(), 'picked\n');

      await chooseInHome('pick.txt');
      const chosen = await choosing.reply(15000);
      assert.deepEqual({ ok: chosen.ok, value: chosen.value }, { ok: true, value: picked });

      const cancelling = await startHostCall(driver, 'showOpenDialog', { options });
      await focusChooser();
      keys('Escape');
      const cancelled = await cancelling.reply(15000);
      assert.deepEqual({ ok: cancelled.ok, value: cancelled.value }, { ok: true, value: null });

      assert.equal(await closeWindow(app), 0);
    });

    // GTK adds the choice to the shared list; the app took it back, and the
    // other program's entry is still there.
    assert.deepEqual(entriesOf(recent), [otherUri]);
  } finally {
    removeDir(root);
  }
});
