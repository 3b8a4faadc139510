// The import and export dialog's steps, as a user takes them, shared by the
// transfer tests and the transfer benchmark.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { tempDir } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';

/** A fresh temporary folder with an empty home and data folder in it; the caller removes `root`. */
export function transferFolders() {
  const root = tempDir();
  const home = join(root, 'home');
  const dataDir = join(root, 'data');
  mkdirSync(home);
  mkdirSync(dataDir);
  return { root, home, dataDir };
}

/** Whether the dialog with this id is shown. */
const shown = (driver, id) =>
  driver.executeScript("return document.getElementById(arguments[0])?.classList.contains('show') ?? false", id);

/**
 * Runs a step at a chooser (chooseInHome, saveAs) once more when the chooser
 * was found before it could take the focus (X's BadMatch): nothing was typed yet.
 */
export async function atChooser(step) {
  try {
    return await step();
  } catch (err) {
    if (!/BadMatch/.test(String(err?.message))) throw err;
    await new Promise((resolve) => setTimeout(resolve, 500));
    return step();
  }
}

/** Opens "Import and export" from the top bar's menu, at its four actions. */
export async function openTransfer(driver) {
  await (await byId(driver, 'navbarDropdown')).click();
  await waitFor(async () => (await byId(driver, 'btnTransfer')).isDisplayed(), 'the menu entry');
  await (await byId(driver, 'btnTransfer')).click();
  await waitFor(() => shown(driver, 'transferModal'), 'the import and export dialog');
  await byId(driver, 'transferActions');
}

/** Closes the dialog. */
export async function closeTransfer(driver) {
  await (await byId(driver, 'transferCloseBtn')).click();
  await waitFor(async () => !(await shown(driver, 'transferModal')), 'the dialog closed');
}

/** Presses one of the four actions: 'transferImport', 'transferExport', 'transferBackup' or 'transferRestore'. */
export async function startAction(driver, id) {
  await (await byId(driver, id)).click();
}

/** The dialog's result: whether it reports success, and its lines. */
export async function resultOf(driver, timeoutMs = 60000) {
  await byId(driver, 'transferResult', timeoutMs);
  return driver.executeScript(`
    const r = document.getElementById('transferResult');
    return { ok: r.dataset.ok === 'true', lines: Array.from(r.querySelectorAll('p')).map((p) => p.textContent) };`);
}

/** The text of the element `id` inside the dialog. */
export const textIn = (driver, id) =>
  driver.executeScript('return document.getElementById(arguments[0])?.textContent ?? null', id);

/**
 * Sends the folder at `key` ('' for the bookmarks outside any folder) to the
 * row shown as `rowName`, as the list's own pop-up would: its value, then a
 * change event (the driver cannot work the web view's native pop-up).
 */
export const sendFolderTo = (driver, key, rowName) =>
  driver.executeScript(
    `const list = document.getElementById('transferChoice-' + (arguments[0] === '' ? 'loose' : arguments[0].replaceAll('/', '-')));
     const option = Array.from(list.options).find((o) => o.textContent === arguments[1]);
     if (!option) throw new Error('no row ' + arguments[1]);
     const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
     set.call(list, option.value);
     list.dispatchEvent(new Event('change', { bubbles: true }));`,
    key,
    rowName,
  );

/** The folders of the preview: [key, name, counts text]. */
export const previewTree = (driver) =>
  driver.executeScript(`
    return Array.from(document.querySelectorAll('#transferImportPreview li[data-key]')).map((li) => [
      li.dataset.key,
      li.querySelector('.transferFolderName')?.textContent ?? null,
      li.querySelector('.transferCount').textContent,
    ]);`);

/** The rows of the board as their names: the category name, else the template's label. */
export const rowNames = (driver) =>
  driver.executeScript(`
    return Array.from(document.querySelectorAll('#folderList .folder')).map((row) => {
      const shown = row.querySelector('.category .folderCategory');
      const category = shown?.dataset.title ?? shown?.textContent ?? '';
      return category !== '' && category !== 'Click para editar' ? category : row.querySelector('.label .folderName').textContent;
    });`);

/** How many shortcuts the board draws. */
export const drawnShortcuts = async (driver) => (await driver.findElements(By.css('#folderList .accesoBlock'))).length;
