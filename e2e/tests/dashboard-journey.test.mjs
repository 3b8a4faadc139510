// A user's board on the embedded backend, several faults a user would see
// checked together: a website typed without a scheme reaches the default
// handler with https://; a file deleted since its shortcut was made is drawn
// dimmed; a row of twelve shortcuts keeps them on one line level with the
// row, and a row of hundreds stays inside its row, the top bar's menu still
// reachable; another start taking over the remembered sign-in sends the
// board, with its open dialog, to the sign-in screen with a message. The
// account and its shortcuts are made ahead through the backend's harness,
// with an English user document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { withApp, tempDir, removeDir } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill } from '../lib/screens.mjs';
import { recorderRegistry } from '../lib/handlers.mjs';
import { openHarness, readBoard, shortcutBlock, signIn, userFields, waitForBoard, waitForRows } from '../lib/dashboard.mjs';

const MANY = 300;

/** The place of every cell and group of row `index`, and of the shortcuts' icons in its groups. */
const rowGeometry = (driver, index) =>
  driver.executeScript(
    `const row = document.querySelectorAll('#folderList .folder')[arguments[0]];
     const box = (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
     const groups = {};
     for (const g of ['links', 'carpetas', 'archivos']) {
       const group = row.querySelector('.accesos .' + g);
       groups[g] = { box: box(group), icons: [...group.querySelectorAll('.acceso img')].map(box) };
     }
     return { row: box(row), add: box(row.querySelector('.addIcon')), groups };`,
    index,
  );

test('a website without a scheme, a deleted file, rows of twelve and of hundreds, a session taken over', async (t) => {
  const root = tempDir();
  const dataDir = join(root, 'data');
  const registry = recorderRegistry(join(root, 'handlers'));
  const email = 'journey.user@example.com';
  const password = 'journey-pass-1';
  const deleted = join(root, 'notes.txt');
  writeFileSync(deleted, 'soon gone\n');
  try {
    mkdirSync(dataDir);
    const backend = await openHarness(dataDir);
    try {
      const { uid } = await backend.createUser(email, password);
      await backend.set(`users/${uid}`, userFields({ nombre: 'Iris', apellido: 'Vale', lang: 'en' }));
      const now = Date.now();
      for (let i = 0; i < 12; i++) {
        await backend.writeShortcut('links', { uid, slot: 0, label: `Examples Homepage ${i}`, url: `https://s${i}.example/`, date: new Date(now - i) });
      }
      for (let i = 0; i < MANY; i++) {
        await backend.writeShortcut('folders', { uid, slot: 1, label: `F${i}`, url: root, date: new Date(now - i) });
      }
      await backend.writeShortcut('archivos', { uid, slot: 2, label: 'Notes', url: deleted, date: new Date(now) });
    } finally {
      await backend.close();
    }
    rmSync(deleted);

    await withApp({ dataDir, env: registry.env }, async (app) => {
      const { driver } = app;
      await signIn(driver, email, password);
      await waitForRows(driver);
      await waitForBoard(
        driver,
        (rows) =>
          rows[0].links.length === 12 && rows[0].links.every((s) => s.loaded) &&
          rows[1].carpetas.length === MANY && rows[2].archivos.length === 1,
        'the shortcuts of the first three rows, the first row\'s icons loaded',
      );

      await t.test('a file deleted since is drawn dimmed, its tooltip saying so', async () => {
        const dimmed = await waitFor(
          () => driver.executeScript("return document.querySelector('#folderList .archivos .acceso.missingTarget .txtCenter')?.getAttribute('data-title') ?? null"),
          'the dimmed file',
        );
        assert.equal(dimmed, 'Notes (not found)');
      });

      await t.test('twelve shortcuts: one line, every icon level, inside the row and level with it', async () => {
        const { row, add, groups } = await rowGeometry(driver, 0);
        const icons = groups.links.icons;
        assert.equal(icons.length, 12);
        const tops = new Set(icons.map((i) => Math.round(i.top)));
        assert.equal(tops.size, 1, `the icons are not level: ${[...tops]}`);
        assert.ok(groups.links.box.top >= row.top - 0.5 && groups.links.box.bottom <= row.bottom + 0.5, 'the group leaves its row');
        // The line sits in the middle of the row, as the row's "+" does.
        const middle = (b) => (b.top + b.bottom) / 2;
        const line = { top: Math.min(...icons.map((i) => i.top)), bottom: Math.max(...icons.map((i) => i.bottom)) };
        assert.ok(Math.abs(middle(line) - middle(add)) < (row.bottom - row.top) / 2, 'the line is not level with the row');
        assert.ok(await driver.executeScript("return !!document.querySelector('#folderList .folder .links .groupArrowRight')"), 'no arrow shows that more is there');
      });

      await t.test('long labels with a space: each on one line, inside its shortcut, none over its neighbour', async () => {
        const labels = await driver.executeScript(
          `const box = (e) => e.getBoundingClientRect();
           return [...document.querySelectorAll('#folderList .folder')[0].querySelectorAll('.links .acceso')].map((s) => {
             const p = s.querySelector('p.toolt');
             const line = parseFloat(getComputedStyle(p).lineHeight) || parseFloat(getComputedStyle(p).fontSize) * 1.2;
             const own = box(s), text = box(p);
             return { left: text.left - own.left, right: own.right - text.right, height: text.height, line, textLeft: text.left, textRight: text.right };
           });`,
        );
        assert.equal(labels.length, 12);
        for (const [i, l] of labels.entries()) {
          assert.ok(l.left >= -0.5 && l.right >= -0.5, `label ${i} leaves its shortcut: ${JSON.stringify(l)}`);
          assert.ok(l.height < l.line * 1.5, `label ${i} takes more than one line: ${JSON.stringify(l)}`);
          if (i > 0) assert.ok(l.textLeft >= labels[i - 1].textRight - 0.5, `label ${i} runs into label ${i - 1}`);
        }
      });

      await t.test('hundreds of shortcuts stay inside their row, and the top bar\'s menu is reachable', async () => {
        const { row, groups } = await rowGeometry(driver, 1);
        assert.ok(groups.carpetas.box.top >= row.top - 0.5 && groups.carpetas.box.bottom <= row.bottom + 0.5, 'the group leaves its row');
        const lower = await rowGeometry(driver, 2);
        assert.ok(lower.row.top >= row.bottom - 0.5, 'the next row is pushed under or over');
        const onTop = await driver.executeScript(
          `const e = document.getElementById('navbarDropdown'); const r = e.getBoundingClientRect();
           const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
           return !!hit && e.contains(hit);`,
        );
        assert.ok(onTop, 'something covers the name in the top bar');
        await (await byId(driver, 'navbarDropdown')).click();
        const entry = await byId(driver, 'btnLogOut');
        await waitFor(() => entry.isDisplayed(), 'the open menu');
        await (await byId(driver, 'navbarDropdown')).click();
      });

      await t.test('a website typed as "example.org" is stored and opened as https://example.org', async () => {
        const plus = (await driver.findElements(By.css('#folderList .folder .addIcon')))[3];
        await plus.click();
        await waitFor(() => driver.executeScript("return document.getElementById('addAccesoModal').classList.contains('show')"), 'the add dialog');
        await driver.executeScript(
          `const list = document.getElementById('formControlType');
           list.value = 'link';
           list.dispatchEvent(new Event('change', { bubbles: true }));`,
        );
        await fill(driver, 'formControlLabel', 'Example');
        await fill(driver, 'formControlUrl', 'example.org');
        await (await byId(driver, 'submitModalForm')).click();
        await waitFor(async () => (await readBoard(driver))[3].links.length === 1, 'the new website on the board');
        const already = registry.received().length;
        await (await shortcutBlock(driver, 'Example')).click();
        const lines = await waitFor(() => registry.received().length > already && registry.received(), 'the recorder', 10000);
        assert.equal(lines.at(-1), 'https://example.org');
      });

      await t.test('another start taking over the remembered sign-in sends this board to the sign-in screen with its message', async () => {
        await (await byId(driver, 'navbarDropdown')).click();
        await (await byId(driver, 'btnSettings')).click();
        await waitFor(() => driver.executeScript("return document.getElementById('settingsModal')?.classList.contains('show')"), 'the settings dialog');
        const other = await openHarness(dataDir);
        try {
          const reply = await other.request('auth.signIn', { email, password, remember: true });
          assert.equal(reply.ok, true, `the second sign-in failed: ${reply.error?.code}`);
        } finally {
          await other.close();
        }
        const message = await waitFor(
          () => driver.executeScript("return document.getElementById('content') ? null : document.getElementById('errorLogin')?.textContent ?? null"),
          'the sign-in screen',
          15000,
        );
        assert.equal(message, 'Your session has ended. Please sign in again.');
        // Nothing of the board is left over the screen: the e-mail field is the topmost element at its place, and takes typing.
        const covered = await driver.executeScript(
          `const field = document.getElementById('inputEmail'); const r = field.getBoundingClientRect();
           const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
           return { backdrops: document.querySelectorAll('.modal-backdrop').length, reachable: hit === field };`,
        );
        assert.deepEqual(covered, { backdrops: 0, reachable: true });
        await fill(driver, 'inputEmail', email);
        assert.equal(await driver.executeScript("return document.getElementById('inputEmail').value"), email);
      });
    });
  } finally {
    removeDir(root);
  }
});
