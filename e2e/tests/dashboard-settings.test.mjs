// The category name dialog and the settings dialog on the real program over
// the embedded backend: a rename through a row's pencil (a long name shown
// cut with its tooltip; a name changed meanwhile by another process stays),
// language and template changes that the board follows, and names and an
// avatar chosen through the real GTK chooser that the top bar follows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { withApp, tempDir, removeDir, repoRoot } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill, textOf, valueOf, waitForSignedIn } from '../lib/screens.mjs';
import { harnessRequests, query, readDocument } from '../lib/localBackend.mjs';
import { windowsTitled } from '../lib/x11.mjs';
import { chooseInHome } from '../lib/chooser.mjs';

const EMAIL = 'dialogs.user@example.com';
const PASSWORD = 'dialogs-password-1';
const NAMES = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [String(i), `Name ${i}`]));

const str = (s) => ({ stringValue: s });
const map = (o) => ({ mapValue: { fields: Object.fromEntries(Object.entries(o).map(([k, v]) => [k, str(v)])) } });

/** An account with a user document holding distinct category names; answers its uid and a session token. */
async function prepareAccount(dataDir) {
  const [made] = await harnessRequests(dataDir, [{ method: 'auth.createUser', args: { email: EMAIL, password: PASSWORD } }]);
  assert.equal(made?.ok, true, JSON.stringify(made?.error));
  const { uid, refreshToken: token } = made.value;
  const fields = {
    nombre: str('Ana'),
    apellido: str('Ruiz'),
    avatar: str(''),
    categorias: map(NAMES),
    settings: map({ current_template: '0', lang: 'en' }),
  };
  const [set] = await harnessRequests(dataDir, [{ method: 'store.set', token, args: { path: `users/${uid}`, fields } }]);
  assert.equal(set?.ok, true, JSON.stringify(set?.error));
  return { uid, token };
}

/** Runs fn(app, account) on a signed-in dashboard whose board has drawn its twelve rows. */
async function withBoard(options, fn) {
  const dataDir = tempDir();
  try {
    const account = await prepareAccount(dataDir);
    await withApp({ ...options, dataDir }, async (app) => {
      const { driver } = app;
      await fill(driver, 'inputEmail', EMAIL);
      await fill(driver, 'inputPassword', PASSWORD);
      await (await byId(driver, 'btnSubmit')).click();
      await waitForSignedIn(driver);
      await waitFor(async () => (await rowCount(driver)) === 12, 'the twelve rows', 15000);
      await fn(app, { ...account, dataDir });
    });
  } finally {
    removeDir(dataDir);
  }
}

const rowCount = (driver) => driver.executeScript("return document.querySelectorAll('#folderList .folder').length");

/** The rows as the board shows them: label, category name, its tooltip, picture path. */
const rows = (driver) =>
  driver.executeScript(`
    return [...document.querySelectorAll('#folderList .folder')].map((row) => {
      const name = row.querySelector('.folderCategory');
      const picture = row.querySelector('.folderAvatar');
      return {
        label: row.querySelector('.folderName').textContent,
        name: name.textContent,
        title: name.getAttribute('data-title'),
        picture: picture.getAttribute('src') ? new URL(picture.src).pathname : null,
      };
    });`);

const shown = (driver, id) =>
  driver.executeScript(
    'const e = document.getElementById(arguments[0]); return !!e && e.classList.contains("show") && getComputedStyle(e).display === "block";',
    id,
  );
const waitShown = (driver, id) => waitFor(() => shown(driver, id), `#${id} shown`);
const waitHidden = (driver, id) => waitFor(async () => !(await shown(driver, id)), `#${id} hidden`);

/** Moves the pointer over `hoverCss`, then clicks `clickCss` inside it (shown only on hover). */
async function hoverClick(driver, hoverElement, clickCss) {
  // From elsewhere first: a pointer already resting there (as after a chooser) shows no hover.
  await driver.actions().move({ x: 1, y: 1 }).move({ origin: hoverElement }).perform();
  const target = await hoverElement.findElement(By.css(clickCss));
  await waitFor(() => target.isDisplayed(), `${clickCss} shown on hover`);
  await target.click();
}

const storedUser = (dataDir, uid) => readDocument(dataDir, 'users', uid)?.data;

/** A value the page keeps until it is reloaded. */
const markPage = (driver) => driver.executeScript('window.__notReloaded = true;');
const pageKept = (driver) => driver.executeScript('return window.__notReloaded === true;');

test('a rename writes its slot only, shows a long name cut with its tooltip, and Enter saves without reloading', async () => {
  await withBoard({}, async (app, { uid, token, dataDir }) => {
    const { driver } = app;
    await markPage(driver);
    const index = (await rows(driver)).findIndex((r) => r.name === 'Name 3');
    assert.notEqual(index, -1, 'no row shows "Name 3"');
    const cell = (await driver.findElements(By.css('#folderList .folder .category')))[index];
    await hoverClick(driver, cell, '.folderEdit');
    await waitShown(driver, 'editCatModal');
    assert.equal(await valueOf(driver, 'formCatEdit'), 'Name 3');
    assert.equal(await driver.executeScript("return document.getElementById('submitCatEditModalForm').getAttribute('key')"), '3');

    // An empty name is refused with the validated look, and nothing is written.
    const input = await fill(driver, 'formCatEdit', '');
    await (await byId(driver, 'submitCatEditModalForm')).click();
    const look = () =>
      driver.executeScript(`
        const form = document.getElementById('formEditCategory');
        const input = document.getElementById('formCatEdit');
        return { validated: form.classList.contains('was-validated'), border: getComputedStyle(input).borderColor,
                 error: getComputedStyle(form.querySelector('.invalid-feedback')).display };`);
    // The border colour changes through Bootstrap's short transition.
    await waitFor(async () => (await look()).border === 'rgb(220, 53, 69)', 'the red border', 3000).catch(() => {});
    assert.deepEqual(await look(), { validated: true, border: 'rgb(220, 53, 69)', error: 'block' });
    assert.ok(await shown(driver, 'editCatModal'));

    // Meanwhile another process renames slot 5.
    const [other] = await harnessRequests(dataDir, [
      { method: 'store.set', token, args: { path: `users/${uid}`, fields: { categorias: map({ 5: 'Other machine' }) }, merge: true } },
    ]);
    assert.equal(other?.ok, true, JSON.stringify(other?.error));

    const name = 'Sixteen chars ok';
    assert.equal(name.length, 16);
    await input.sendKeys(name, Key.ENTER);
    await waitHidden(driver, 'editCatModal');
    const expected = { ...NAMES, 3: name, 5: 'Other machine' };
    await waitFor(() => JSON.stringify(storedUser(dataDir, uid)?.categorias) === JSON.stringify(expected), 'the stored names');
    assert.equal(await pageKept(driver), true, 'the page was reloaded');

    const row = await waitFor(async () => {
      const r = (await rows(driver))[index];
      return r.title === name ? r : null;
    }, 'the renamed row');
    assert.equal(row.name, 'Sixteen chars o...');
    // The tooltip shows the whole name while the pointer is over it.
    const nameElement = (await driver.findElements(By.css('#folderList .folder .folderCategory')))[index];
    await driver.actions().move({ origin: nameElement }).perform();
    const tip = await driver.executeScript(
      "return getComputedStyle(arguments[0], '::after').content;",
      nameElement,
    );
    assert.equal(tip, `"${name}"`);
    await waitFor(async () => (await rows(driver)).some((r) => r.name === 'Other machine'), 'the other process\'s name on the board');
    // The validated look is gone after the successful save.
    assert.equal(await driver.executeScript("return document.getElementById('formEditCategory').classList.contains('was-validated')"), false);
  });
});

/** Opens the settings dialog from the top bar's menu. */
async function openSettings(driver) {
  await (await byId(driver, 'navbarDropdown')).click();
  const entry = await driver.findElement(By.css('.dropdown-menu a[data-bs-target="#settingsModal"]'));
  await waitFor(() => entry.isDisplayed(), 'the Settings entry');
  await entry.click();
  await waitShown(driver, 'settingsModal');
}

const selectOption = async (driver, listId, value) =>
  (await driver.findElement(By.css(`#${listId} option[value="${value}"]`))).click();

test('language and template are preselected, saved together, and the board follows', async () => {
  await withBoard({}, async (app, { uid, dataDir }) => {
    const { driver } = app;
    await openSettings(driver);
    const lists = () =>
      driver.executeScript(`
        const lang = document.getElementById('formControlSettingsLang');
        const template = document.getElementById('formControlSettingsTemplate');
        return { lang: lang.value, template: template.value,
                 options: [...template.options].map((o) => o.value + ' ' + o.text) };`);
    const before = await waitFor(async () => {
      const l = await lists();
      return l.options.length > 0 ? l : null;
    }, 'the template list');
    assert.deepEqual(before, {
      lang: 'en',
      template: '0',
      options: ['0 Nebula', '1 Ocean at dusk', '12 Forest', '17 Dunes', '18 Northern lights', '2 Mountains', '28 City at night'],
    });
    assert.equal(await textOf(driver, 'formControlSettingsLang'), 'SpanishEnglish');

    await selectOption(driver, 'formControlSettingsLang', 'es');
    await selectOption(driver, 'formControlSettingsTemplate', '12');
    await (await byId(driver, 'saveSettingsBtn')).click();
    await waitHidden(driver, 'settingsModal');
    const stored = storedUser(dataDir, uid);
    assert.deepEqual(stored.settings, { current_template: '12', lang: 'es' });
    assert.deepEqual(stored.categorias, NAMES);

    await waitFor(async () => {
      const r = await rows(driver);
      return r[0].label === 'Trabajo' && r.every((row) => row.picture?.startsWith('/templates/12/images/folders/'));
    }, 'the board in Spanish with template 12');
    const background = await driver.executeScript("return document.getElementById('content').style.backgroundImage");
    assert.match(background, /\/templates\/12\/images\/backgrounds\/\d+\.jpg/);

    // Reopened, the dialog preselects the stored values, now named in Spanish.
    await openSettings(driver);
    const after = await lists();
    assert.equal(after.lang, 'es');
    assert.equal(after.template, '12');
    assert.equal(after.options[2], '12 Bosque');
  });
});

/** Presses the avatar's pencil and picks `name` in the home folder with the real chooser. */
async function chooseAvatar(driver, name) {
  const box = await byId(driver, 'avatarFormContainer');
  await hoverClick(driver, box, '#avatarEditBtn');
  await chooseInHome(name);
  await waitFor(() => windowsTitled('Choose a file').length === 0, 'the chooser closed');
}

const avatarSource = (driver, id) => driver.executeScript('return document.getElementById(arguments[0]).getAttribute("src")', id);

test('names and an avatar chosen in the real chooser are saved, and the top bar follows', async () => {
  const home = tempDir('orvanti-e2e-home-');
  try {
    const dataHome = join(home, '.local', 'share');
    mkdirSync(dataHome, { recursive: true });
    const picture = join(home, 'avatar.png');
    copyFileSync(join(repoRoot, 'ui', 'public', 'img', 'logo.png'), picture);
    writeFileSync(join(home, 'empty.png'), '');
    writeFileSync(join(home, 'notes.txt'), 'just some words\n');
    const huge = join(home, 'huge.png');
    writeFileSync(huge, '');
    truncateSync(huge, 256 * 1024 * 1024 + 1);

    await withBoard({ env: { HOME: home, XDG_DATA_HOME: dataHome } }, async (app, { uid, dataDir }) => {
      const { driver } = app;
      await markPage(driver);
      await openSettings(driver);
      assert.deepEqual(
        [await valueOf(driver, 'formProfileNombre'), await driver.executeScript("return document.getElementById('formProfileNombre').placeholder")],
        ['', 'Ana'],
      );

      // A file that is no picture is pending as it is and previews broken; a
      // file over the host's read limit is refused with a console line and
      // leaves it pending; an empty file leaves nothing pending.
      const preview = () =>
        driver.executeScript(
          "const i = document.getElementById('avatarSettings'); return { src: i.getAttribute('src'), broken: i.complete && i.naturalWidth === 0 };",
        );
      const notes = 'data:image/png;base64, ' + readFileSync(join(home, 'notes.txt')).toString('base64');
      await chooseAvatar(driver, 'notes.txt');
      await waitFor(async () => (await preview()).src === notes, 'the preview of notes.txt');
      await waitFor(async () => (await preview()).broken, 'the broken preview');
      await chooseAvatar(driver, 'huge.png');
      await waitFor(async () => (await app.consoleLines()).some((l) => l.includes('host/too-large')), 'the console line for huge.png');
      assert.equal((await preview()).src, notes);
      await chooseAvatar(driver, 'empty.png');
      await waitFor(async () => (await preview()).src === 'data:image/png;base64, ', 'the empty preview');

      await chooseAvatar(driver, 'avatar.png');
      const bytes = readFileSync(picture);
      await waitFor(
        async () => (await avatarSource(driver, 'avatarSettings')) === 'data:image/png;base64, ' + bytes.toString('base64'),
        'the preview',
      );
      assert.ok(await driver.executeScript("return document.getElementById('avatarSettings').naturalWidth > 0"), 'the preview does not draw');

      await fill(driver, 'formProfileNombre', 'Eva');
      const last = await fill(driver, 'formProfileApellido', 'Luna');
      // Enter saves the profile, as its button does.
      await last.sendKeys(Key.ENTER);
      await waitHidden(driver, 'settingsModal');
      const stored = storedUser(dataDir, uid);
      assert.equal(stored.nombre, 'Eva');
      assert.equal(stored.apellido, 'Luna');
      assert.match(stored.avatar, new RegExp(`^users/${uid}([0-9]|[1-9][0-9])$`));
      const [object] = query(dataDir, `SELECT hex(bytes) AS hex FROM objects WHERE path = '${stored.avatar}'`);
      assert.equal(object?.hex, bytes.toString('hex').toUpperCase(), 'the stored object is not the file');
      assert.equal(await pageKept(driver), true, 'the page was reloaded');

      await waitFor(async () => (await textOf(driver, 'navbarDropdown'))?.trim() === 'Eva', 'the new name in the top bar');
      await waitFor(
        () => driver.executeScript("const i = document.getElementById('avatarTopbar'); return !!i.getAttribute('src') && i.complete && i.naturalWidth === 226"),
        'the new avatar in the top bar',
      );
      // The inputs are empty again, the new names their placeholders.
      await openSettings(driver);
      const profile = await driver.executeScript(`
        const n = document.getElementById('formProfileNombre'), a = document.getElementById('formProfileApellido');
        return [n.value, n.placeholder, a.value, a.placeholder];`);
      assert.deepEqual(profile, ['', 'Eva', '', 'Luna']);
    });
  } finally {
    removeDir(home);
  }
});
