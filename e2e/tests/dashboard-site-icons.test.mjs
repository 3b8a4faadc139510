// Website icons found by the host on the sites themselves (local stand-ins)
// and kept on this machine: each site's own picture on the board; after a
// restart with the sites gone, the same pictures; the online service (a
// local stand-in) is asked nothing while its switch is off, and, once the
// user turns it on in the settings dialog, only for the site without an
// icon, by its origin alone; and the app's scheme is never asked for the
// icon of a site known to have none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { closeWindow, withApp, tempDir, removeDir } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import {
  faviconServer, logOut, openHarness, redirectFavicons, signIn, userFields, waitForBoard, waitForRows,
} from '../lib/dashboard.mjs';
import { website } from '../lib/websites.mjs';

const GLOBE = '/img/accesos/nofavicon.png';
const RED = [220, 20, 60];
const TEAL = [0, 128, 128];

/** The website shortcuts by label: {icon, loaded, colour} with the colour the picture draws. */
const websiteIcons = (driver) =>
  driver.executeScript(`
    const out = {};
    for (const a of document.querySelectorAll('#folderList .links .acceso')) {
      const img = a.querySelector('img');
      const label = a.querySelector('.txtCenter').getAttribute('data-title');
      let colour = null;
      // Only pictures of the app's own origin can be read back (others taint the canvas).
      if (img.complete && img.naturalWidth > 0 && new URL(img.src).origin === location.origin) {
        const c = document.createElement('canvas');
        c.width = c.height = 1;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0, 1, 1);
        colour = [...g.getImageData(0, 0, 1, 1).data].slice(0, 3);
      }
      out[label] = { icon: img.getAttribute('src'), loaded: img.complete && img.naturalWidth > 0, colour };
    }
    return out;`);

const keptPath = (origin) => `/site-icon/${encodeURIComponent(origin)}`;

/** From now on, every kept icon the page asks the app's scheme for lands in window.__keptAsked (before the board draws). */
const recordKeptRequests = (driver) =>
  driver.executeScript(`
    if (window.__keptAsked) return;
    window.__keptAsked = [];
    const note = (el, value) => {
      if (el instanceof HTMLImageElement && String(value).includes('/site-icon/')) window.__keptAsked.push(String(value));
    };
    const setAttribute = Element.prototype.setAttribute;
    Element.prototype.setAttribute = function (name, value) {
      if (String(name).toLowerCase() === 'src') note(this, value);
      return setAttribute.call(this, name, value);
    };
    const src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
    Object.defineProperty(HTMLImageElement.prototype, 'src', {
      ...src,
      set(value) { note(this, value); src.set.call(this, value); },
    });`);
/** The kept icons asked for since recordKeptRequests, as paths. */
const keptAsked = async (driver) =>
  (await driver.executeScript('return window.__keptAsked')).map((u) => new URL(u, 'orvanti://x').pathname);

async function waitForIcons(driver, check, what) {
  await waitForRows(driver);
  let last = null;
  try {
    return await waitFor(async () => {
      last = await websiteIcons(driver);
      return check(last) ? last : null;
    }, what, 15000);
  } catch (err) {
    err.message += ` (last seen: ${JSON.stringify(last)})`;
    throw err;
  }
}

test('site icons from the sites themselves, kept across a restart, the service only when allowed', async (t) => {
  const root = tempDir();
  const dataDir = join(root, 'data');
  const email = 'icons.user@example.com';
  const password = 'icons-pass-3';
  const red = await website({ colour: RED });
  const teal = await website({ colour: TEAL });
  const bare = await website();
  const service = await faviconServer();
  t.after(() => Promise.all([red.close(), teal.close(), bare.close(), service.close()]));
  try {
    mkdirSync(dataDir);
    const backend = await openHarness(dataDir);
    try {
      const { uid } = await backend.createUser(email, password);
      await backend.set(`users/${uid}`, userFields({ nombre: 'Iris', apellido: 'Vega', lang: 'en' }));
      const at = (n) => new Date(Date.now() - n);
      await backend.writeShortcut('links', { uid, slot: 0, label: 'Red', url: `${red.origin}/a b?token=secret`, date: at(0) });
      await backend.writeShortcut('links', { uid, slot: 0, label: 'Teal', url: `${teal.origin}/`, date: at(1) });
      await backend.writeShortcut('links', { uid, slot: 1, label: 'Bare', url: `${bare.origin}/x?q=1`, date: at(2) });
    } finally {
      await backend.close();
    }

    const own = (icons) =>
      icons.Red?.loaded && icons.Teal?.loaded && icons.Red.icon.startsWith(keptPath(red.origin)) &&
      icons.Teal.icon.startsWith(keptPath(teal.origin)) && icons.Bare?.icon === GLOBE && icons.Bare.loaded;

    await withApp({ dataDir }, async (app) => {
      const { driver } = app;
      await redirectFavicons(driver, service.base);
      await signIn(driver, email, password);
      await t.test('each site shows its own picture, a site without one the globe; the service is asked nothing', async () => {
        const icons = await waitForIcons(driver, own, 'the sites\' own icons and the globe');
        assert.deepEqual(icons.Red.colour, RED);
        assert.deepEqual(icons.Teal.colour, TEAL);
        // Each site was asked for its front page and its declared icon; nobody for the path or query stored.
        assert.deepEqual(red.asked, ['/', '/icons/site.png']);
        assert.deepEqual(bare.asked.filter((p) => p !== '/' && p !== '/favicon.ico'), []);
        assert.deepEqual(service.queries, []);
      });

      await t.test('the settings dialog\'s switch is off, and turns on', async () => {
        await (await byId(driver, 'navbarDropdown')).click();
        const entry = await driver.findElement(By.css('.dropdown-menu a[data-bs-target="#settingsModal"]'));
        await waitFor(() => entry.isDisplayed(), 'the Settings entry');
        await entry.click();
        const toggle = await byId(driver, 'formSettingsIconService');
        await waitFor(() => toggle.isDisplayed(), 'the icon service switch');
        const label = await driver.findElement(By.css('label[for="formSettingsIconService"]')).getText();
        assert.equal(label, 'Look up missing icons with an online service');
        assert.equal(await toggle.isSelected(), false);
        await toggle.click();
        assert.equal(await toggle.isSelected(), true);
        await (await byId(driver, 'settingsModalCloseBtn')).click();
      });
      await logOut(driver);
      assert.equal(await closeWindow(app), 0);
    });

    // The sites are gone; the next start shows the kept pictures.
    await Promise.all([red.close(), teal.close()]);
    await withApp({ dataDir }, async ({ driver }) => {
      await redirectFavicons(driver, service.base);
      await recordKeptRequests(driver);
      await signIn(driver, email, password);
      await t.test('after a restart with the sites stopped, the same pictures; the service only for the bare site, by origin', async () => {
        const icons = await waitForIcons(
          driver,
          (i) => i.Red?.loaded && i.Teal?.loaded && i.Bare?.loaded && i.Bare.icon !== GLOBE,
          'the kept icons and the service\'s picture for the bare site',
        );
        assert.equal(icons.Red.icon, keptPath(red.origin));
        assert.equal(icons.Teal.icon, keptPath(teal.origin));
        assert.deepEqual(icons.Red.colour, RED);
        assert.deepEqual(icons.Teal.colour, TEAL);
        assert.deepEqual(service.queries, [`sz=64&domain_url=${encodeURIComponent(bare.origin)}`]);
        // The bare site is known to have no icon: the app's scheme was never asked for one.
        const asked = await keptAsked(driver);
        assert.ok(asked.includes(keptPath(red.origin)), JSON.stringify(asked));
        assert.ok(!asked.includes(keptPath(bare.origin)), JSON.stringify(asked));
      });
    });
  } finally {
    removeDir(root);
  }
});
