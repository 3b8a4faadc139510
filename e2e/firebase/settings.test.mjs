// The category name and settings dialogs of the real program whose interface
// was built against the Firebase backend (build/firebase-e2e), on the Auth,
// Firestore and Storage emulators: a rename keeps a name another client
// changed meanwhile, language and template are saved, and names with an
// avatar chosen in the real GTK chooser reach the stored document, the
// bucket and the top bar. What the app wrote is read back from the emulators.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { removeDir, repoRoot, tempDir, withApp } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill } from '../lib/screens.mjs';
import { chooseInHome } from '../lib/chooser.mjs';
import { createAccount, project, readDocument, uniqueEmail, templateSeed } from './emulator-rest.mjs';
import { seed } from '../../deploy/firebase/seed-templates.mjs';

const binary = process.env.ORVANTI_FIREBASE_BINARY || join(repoRoot, 'build', 'firebase-e2e', 'bin', 'orvanti');
const CLOUD_MS = 30000;
const BUCKET = JSON.parse(readFileSync(join(repoRoot, 'e2e/firebase/firebaseConfig.emulators.json'), 'utf8')).storageBucket;
const NAMES = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [String(i), `Name ${i}`]));

const str = (s) => ({ stringValue: s });
const map = (o) => ({ mapValue: { fields: Object.fromEntries(Object.entries(o).map(([k, v]) => [k, str(v)])) } });
const firestore = () => `http://${process.env.ORVANTI_EMULATOR_FIRESTORE}`;
const documents = () => `${firestore()}/v1/projects/${project()}/databases/(default)/documents`;

/** Writes fields of users/uid as the store's owner; with `mask` only those field paths. */
async function writeUser(uid, fields, mask) {
  const query = mask ? '?' + mask.map((m) => `updateMask.fieldPaths=${encodeURIComponent(m)}`).join('&') : '';
  const res = await fetch(`${documents()}/users/${uid}${query}`, {
    method: 'PATCH',
    headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
    body: JSON.stringify({ fields }),
  });
  assert.ok(res.ok, `writing users/${uid}: HTTP ${res.status}`);
}

/** The bytes of a bucket object, from the Storage emulator. */
async function objectBytes(path) {
  const url = `http://${process.env.ORVANTI_EMULATOR_STORAGE}/v0/b/${BUCKET}/o/${encodeURIComponent(path)}?alt=media`;
  const res = await fetch(url, { headers: { Authorization: 'Bearer owner' } });
  assert.ok(res.ok, `reading ${path}: HTTP ${res.status}`);
  return Buffer.from(await res.arrayBuffer());
}

const rows = (driver) =>
  driver.executeScript(`
    return [...document.querySelectorAll('#folderList .folder')].map((row) => ({
      name: row.querySelector('.folderCategory').textContent,
      picture: row.querySelector('.folderAvatar').getAttribute('src'),
    }));`);
const shown = (driver, id) =>
  driver.executeScript('const e = document.getElementById(arguments[0]); return !!e && e.classList.contains("show");', id);

test('on the emulators: a rename keeps another client\'s name, settings and profile with an avatar are stored and followed', async () => {
  await seed(templateSeed(), { firestoreBase: firestore(), project: project(), authorization: 'Bearer owner' }, null);
  const email = uniqueEmail('dialogs');
  const password = 'dialogs-pass-1';
  const uid = await createAccount(email, password);
  await writeUser(uid, {
    nombre: str('Ana'),
    apellido: str('Ruiz'),
    avatar: str(''),
    categorias: map(NAMES),
    settings: map({ current_template: '0', lang: 'en' }),
  });

  const home = tempDir('orvanti-e2e-home-');
  try {
    const dataHome = join(home, '.local', 'share');
    mkdirSync(dataHome, { recursive: true });
    copyFileSync(join(repoRoot, 'ui', 'public', 'img', 'logo.png'), join(home, 'avatar.png'));
    const picture = readFileSync(join(home, 'avatar.png'));

    await withApp({ binary, env: { HOME: home, XDG_DATA_HOME: dataHome } }, async (app) => {
      const { driver } = app;
      await fill(driver, 'inputEmail', email);
      await fill(driver, 'inputPassword', password);
      await (await byId(driver, 'btnSubmit')).click();
      await waitFor(async () => (await rows(driver)).length === 12, 'the twelve rows', CLOUD_MS);

      // Rename slot 3 while another client renames slot 5.
      const index = (await rows(driver)).findIndex((r) => r.name === 'Name 3');
      const pencil = (await driver.findElements(By.css('#folderList .folder .folderEdit')))[index];
      await driver.executeScript('arguments[0].click()', pencil);
      await waitFor(() => shown(driver, 'editCatModal'), 'the category dialog');
      await writeUser(uid, { categorias: map({ 5: 'Other client' }) }, ['categorias.`5`']);
      const input = await fill(driver, 'formCatEdit', '<i>Sixteen chars</i>');
      await input.sendKeys(Key.ENTER);
      const expected = { ...NAMES, 3: '<i>Sixteen chars</i>', 5: 'Other client' };
      await waitFor(
        async () => JSON.stringify((await readDocument('users', uid))?.categorias) === JSON.stringify(expected),
        'the stored names',
        CLOUD_MS,
      );
      await waitFor(async () => (await rows(driver))[index].name === '<i>Sixteen char...', 'the renamed row', CLOUD_MS);

      // Language and template.
      await (await byId(driver, 'navbarDropdown')).click();
      const entry = await driver.findElement(By.css('.dropdown-menu a[data-bs-target="#settingsModal"]'));
      await waitFor(() => entry.isDisplayed(), 'the Settings entry');
      await entry.click();
      await waitFor(() => shown(driver, 'settingsModal'), 'the settings dialog');
      await waitFor(
        () => driver.executeScript("return document.getElementById('formControlSettingsTemplate').options.length > 1"),
        'the template list',
        CLOUD_MS,
      );
      await (await driver.findElement(By.css('#formControlSettingsLang option[value="es"]'))).click();
      await (await driver.findElement(By.css('#formControlSettingsTemplate option[value="12"]'))).click();
      await (await byId(driver, 'saveSettingsBtn')).click();
      await waitFor(async () => !(await shown(driver, 'settingsModal')), 'the dialog closed', CLOUD_MS);
      assert.deepEqual((await readDocument('users', uid)).settings, { current_template: '12', lang: 'es' });
      await waitFor(
        async () => (await rows(driver)).every((r) => r.picture?.includes('/templates/12/images/folders/')),
        'the board with template 12',
        CLOUD_MS,
      );

      // Names and an avatar through the real chooser.
      await driver.executeScript(
        "document.querySelector('.dropdown-menu a[data-bs-target=\"#settingsModal\"]').click()",
      );
      await waitFor(() => shown(driver, 'settingsModal'), 'the settings dialog again');
      await driver.executeScript("document.getElementById('avatarEditBtn').click()");
      await chooseInHome('avatar.png');
      await waitFor(
        async () =>
          (await driver.executeScript("return document.getElementById('avatarSettings').getAttribute('src')")) ===
          'data:image/png;base64, ' + picture.toString('base64'),
        'the preview',
      );
      await fill(driver, 'formProfileNombre', 'Eva');
      await (await byId(driver, 'updateProfileBtn')).click();
      await waitFor(async () => !(await shown(driver, 'settingsModal')), 'the dialog closed after the save', CLOUD_MS);
      const stored = await readDocument('users', uid);
      assert.equal(stored.nombre, 'Eva');
      assert.equal(stored.apellido, 'Ruiz');
      assert.match(stored.avatar, new RegExp(`^users/${uid}([0-9]|[1-9][0-9])$`));
      assert.ok((await objectBytes(stored.avatar)).equals(picture), 'the stored object is not the file');
      await waitFor(
        () =>
          driver.executeScript(
            "const i = document.getElementById('avatarTopbar'); return i.complete && i.naturalWidth === 226 && document.getElementById('navbarDropdown').textContent.trim() === 'Eva'",
          ),
        'the new name and avatar in the top bar',
        CLOUD_MS,
      );
    });
  } finally {
    removeDir(home);
  }
});
