// Shortcuts made, changed and deleted through the dashboard's dialogs on the
// real program with its embedded backend: a website typed in, a folder and a
// file picked in GTK's own chooser (driven with key presses through the X
// server), an edit that brings a shortcut to the front of its group, a
// deletion, and a label holding markup stored and shown as text.
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { withApp, tempDir, removeDir, closeWindow } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill, followLink, valueOf, waitForSignedIn } from '../lib/screens.mjs';
import { query, plainFields, uidOf } from '../lib/localBackend.mjs';
import { chooseInHome, focusChooser, keys } from '../lib/chooser.mjs';
// The dialogs' steps, as a user takes them; the Firebase journey
// (e2e/firebase/shortcuts.test.mjs) takes the same ones.

/** A new account through the sign-up screen, until the board shows its twelve rows. */
export async function signUp(driver, email, timeoutMs = 15000) {
  await followLink(driver, '/register');
  await fill(driver, 'inputName', 'Sho');
  await fill(driver, 'inputLastname', 'Rt');
  await fill(driver, 'inputEmail', email);
  await fill(driver, 'inputPassword', 'shortcuts-pass-1');
  await (await byId(driver, 'btnSubmit')).click();
  await waitForSignedIn(driver, timeoutMs);
  await waitForBoard(driver, timeoutMs);
}

/** Whether the dialog with this id is shown. */
export const dialogOpen = (driver, id) =>
  driver.executeScript("return document.getElementById(arguments[0]).classList.contains('show')", id);

export const waitForClosed = (driver, id) => waitFor(async () => !(await dialogOpen(driver, id)), `#${id} closed`);

/** Waits for the twelve rows of the board. */
export const waitForBoard = (driver, timeoutMs = 15000) =>
  waitFor(
    async () => (await driver.findElements(By.css('#folderList .folder .addIcon'))).length === 12,
    'the twelve rows',
    timeoutMs,
  );

/** The labels the board shows in one group ('links', 'carpetas', 'archivos') of a row, in order. */
export const labelsIn = (driver, row, group) =>
  driver.executeScript(
    `const r = document.querySelectorAll('#folderList .folder')[arguments[0]];
     return Array.from(r.querySelectorAll('.' + arguments[1] + ' .accesoBlock .txtCenter')).map((p) => p.textContent);`,
    row,
    group,
  );

/** Whether some shortcut on the board shows this label. */
export const shownLabel = (driver, label) =>
  driver.executeScript(
    "return Array.from(document.querySelectorAll('#folderList .accesoBlock .txtCenter')).some((p) => p.textContent === arguments[0])",
    label,
  );

/**
 * A kind in the add dialog's list. The driver cannot work the web view's
 * native pop-up of a list; the choice is made as the pop-up makes it: the
 * value, then a change event.
 */
export const chooseKind = (driver, kind) =>
  driver.executeScript(
    `const list = document.getElementById('formControlType');
     list.value = arguments[0];
     list.dispatchEvent(new Event('change', { bubbles: true }));`,
    kind,
  );

/**
 * The "+" of a row, the kind, the label, then the address: typed (`url`) or
 * picked with the dialog's chooser button (`choose` answers the chooser,
 * `expectUrl` is what the field must then hold); then "Create access".
 */
export async function addShortcut(driver, { row, kind, label, url, choose, expectUrl }) {
  const plus = (await driver.findElements(By.css('#folderList .folder .addIcon')))[row];
  await plus.click();
  await waitFor(() => dialogOpen(driver, 'addAccesoModal'), 'the add dialog');
  await chooseKind(driver, kind);
  await fill(driver, 'formControlLabel', label);
  if (choose) {
    const field = await byId(driver, 'formControlUrl');
    await field.findElement(By.xpath('preceding-sibling::button')).click();
    await choose();
    await waitFor(
      async () => (await valueOf(driver, 'formControlUrl')) === expectUrl,
      `the address ${expectUrl}`,
      15000,
    );
  } else {
    await fill(driver, 'formControlUrl', url);
  }
  await (await byId(driver, 'submitModalForm')).click();
  await waitForClosed(driver, 'addAccesoModal');
}

/** The Edit or Delete entry of the context menu of the shortcut showing `label`. */
export async function menuEntry(driver, label, entry) {
  const blocks = await driver.findElements(By.css('#folderList .accesoBlock'));
  for (const block of blocks) {
    if ((await block.findElement(By.css('.txtCenter')).getAttribute('textContent')) !== label) continue;
    // A secondary click as the page receives it: after the driver's own
    // contextClick action, capitals it types arrive in lower case.
    await driver.executeScript(
      `const r = arguments[0].getBoundingClientRect();
       arguments[0].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: r.x + 5, clientY: r.y + 5 }));`,
      block,
    );
    const items = await waitFor(async () => {
      const found = await driver.findElements(By.css('.contextMenu .contextMenuItem'));
      return found.length === 2 ? found : null;
    }, 'the context menu');
    await items[entry === 'edit' ? 0 : 1].click();
    return;
  }
  throw new Error(`no shortcut shows "${label}"`);
}

/** The stored shortcuts of one collection: id → fields. */
function stored(dataDir, collection) {
  const rows = query(dataDir, `SELECT id, fields FROM documents WHERE collection='${collection}'`);
  return Object.fromEntries(rows.map((r) => [r.id, plainFields(JSON.parse(r.fields))]));
}

// Run as a test file; the Firebase journey imports the steps only.
const isMain = process.argv[1] !== undefined && import.meta.url === pathToFileURL(process.argv[1]).href;

async function journey() {
  const root = tempDir();
  const dataDir = join(root, 'data');
  try {
    const home = join(root, 'home');
    const dataHome = join(home, '.local', 'share');
    mkdirSync(join(home, 'Music'), { recursive: true });
    mkdirSync(dataHome, { recursive: true });
    writeFileSync(join(home, 'plan.txt'), 'plan\n');
    mkdirSync(dataDir);

    await withApp({ dataDir, env: { HOME: home, XDG_DATA_HOME: dataHome } }, async (app) => {
      const { driver } = app;
      const email = 'shortcuts@example.com';
      await signUp(driver, email);
      const uid = uidOf(dataDir, email);
      // A reload would lose this mark: Enter and the dialogs must never cause one.
      await driver.executeScript('window.__notReloaded = true');

      // Two websites in the first row: the newer shows first.
      await addShortcut(driver, { row: 0, kind: 'link', label: 'Alpha', url: 'https://alpha.example' });
      await addShortcut(driver, { row: 0, kind: 'link', label: 'Beta', url: 'https://beta.example' });
      await waitFor(async () => (await labelsIn(driver, 0, 'links')).join() === 'Beta,Alpha', 'Beta before Alpha');

      // The folder chooser cancelled after an address was typed: the field is emptied.
      await (await driver.findElements(By.css('#folderList .folder .addIcon')))[2].click();
      await waitFor(() => dialogOpen(driver, 'addAccesoModal'), 'the add dialog');
      await chooseKind(driver, 'folder');
      const address = await fill(driver, 'formControlUrl', '/typed/before');
      await address.findElement(By.xpath('preceding-sibling::button')).click();
      await focusChooser('Choose a folder');
      keys('Escape');
      await waitFor(async () => (await valueOf(driver, 'formControlUrl')) === '', 'the address emptied');
      await (await byId(driver, 'formAddAccessCloseBtn')).click();
      await waitForClosed(driver, 'addAccesoModal');

      // A folder and a file in the third row, both through the real chooser.
      await addShortcut(driver, {
        row: 2,
        kind: 'folder',
        label: 'Music',
        choose: () => chooseInHome('Music', { title: 'Choose a folder' }),
        expectUrl: join(home, 'Music'),
      });
      const markup = '<b>x</b>';
      await addShortcut(driver, {
        row: 2,
        kind: 'file',
        label: markup,
        choose: () => chooseInHome('plan.txt', { title: 'Choose a file' }),
        expectUrl: join(home, 'plan.txt'),
      });
      await waitFor(async () => (await labelsIn(driver, 2, 'carpetas')).join() === 'Music', 'the folder on the board');
      await waitFor(async () => (await labelsIn(driver, 2, 'archivos')).join() === markup, 'the file on the board');
      // Shown as text: the label's characters, no element made of them.
      assert.equal(
        await driver.executeScript("return document.querySelectorAll('#folderList .accesoBlock b').length"),
        0,
      );

      const links = Object.values(stored(dataDir, 'links'));
      assert.deepEqual(links.map((l) => [l.label, l.url, l.id_folder, l.id_user, l.icon]).sort(), [
        ['Alpha', 'https://alpha.example', 0, uid, ''],
        ['Beta', 'https://beta.example', 0, uid, ''],
      ]);
      const [folder] = Object.values(stored(dataDir, 'folders'));
      assert.deepEqual([folder.label, folder.url, folder.id_folder], ['Music', join(home, 'Music'), 2]);
      const files = stored(dataDir, 'archivos');
      assert.deepEqual(
        Object.values(files).map((f) => [f.label, f.url, f.id_folder]),
        [[markup, join(home, 'plan.txt'), 2]],
      );
      for (const id of [...Object.keys(files), ...Object.keys(stored(dataDir, 'links'))]) {
        assert.match(id, /^[A-Za-z0-9]{20}$/);
      }

      // Edit Alpha (Enter in the label field saves): it moves to the front.
      await menuEntry(driver, 'Alpha', 'edit');
      await waitFor(() => dialogOpen(driver, 'editAccesoModal'), 'the edit dialog');
      assert.equal(await valueOf(driver, 'formAccesoEditUrlLink'), 'https://alpha.example');
      assert.deepEqual(
        await driver.executeScript(
          "return ['formEditAccesoLink', 'formEditAccesoFolder', 'formEditAccesoFile'].map((id) => document.getElementById(id).hidden)",
        ),
        [false, true, true],
      );
      const label = await fill(driver, 'formAccesoEditLabel', 'Ed:2');
      await label.sendKeys(Key.ENTER);
      await waitForClosed(driver, 'editAccesoModal');
      await waitFor(async () => (await labelsIn(driver, 0, 'links')).join() === 'Ed:2,Beta', 'the edited one first');
      const edited = Object.values(stored(dataDir, 'links')).find((l) => l.label === 'Ed:2');
      assert.deepEqual(
        [edited.url, edited.id_folder, edited.id_user, edited.icon],
        ['https://alpha.example', 0, uid, ''],
      );
      assert.equal(await driver.findElement(By.id('formAccesoEditBtn')).getAttribute('data-id'), '');

      // Delete the file: gone from the board and from the store.
      await menuEntry(driver, markup, 'delete');
      await waitFor(() => dialogOpen(driver, 'delConfirmModal'), 'the delete confirmation');
      await (await byId(driver, 'delConfirmBtn')).click();
      await waitForClosed(driver, 'delConfirmModal');
      await waitFor(async () => (await labelsIn(driver, 2, 'archivos')).length === 0, 'the file gone from the board');
      assert.deepEqual(stored(dataDir, 'archivos'), {});
      assert.equal(await shownLabel(driver, 'Music'), true);

      assert.equal(await driver.executeScript('return window.__notReloaded === true'), true);
      assert.equal(await closeWindow(app), 0);
    });
  } finally {
    removeDir(root);
  }
}

if (isMain) test('add a website, a folder and a file through the chooser, edit one to the front, delete one', journey);
