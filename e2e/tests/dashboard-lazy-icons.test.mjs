// A long line of website shortcuts: forty sites in one row, none of which the
// host can reach (nothing listens on their port), with the online service's
// stand-in allowed. The service is asked only for the sites near the visible
// part of the line; every icon in view shows; a shortcut brought into view by
// the line's arrow gets its icon, and the icons already shown stay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { withApp, tempDir, removeDir } from '../lib/app.mjs';
import { waitFor } from '../lib/page.mjs';
import { faviconServer, openHarness, redirectFavicons, signIn, userFields, waitForBoard, waitForRows } from '../lib/dashboard.mjs';

const SITES = 40;
const origin = (i) => `http://127.0.0.${i + 1}:9`;
/** The site a service query asks about. */
const askedSite = (query) => decodeURIComponent(/domain_url=([^&]*)/.exec(query)?.[1] ?? '');

test('website icons are asked for near the visible part of their line, and come with scrolling', async () => {
  const root = tempDir();
  const dataDir = join(root, 'data');
  const email = 'lazy.icons@example.com';
  const password = 'lazy-icons-pass';
  const service = await faviconServer();
  try {
    mkdirSync(dataDir);
    const backend = await openHarness(dataDir);
    try {
      const { uid } = await backend.createUser(email, password);
      await backend.set(`users/${uid}`, userFields({ nombre: 'Lia', apellido: 'Paz', lang: 'en' }));
      const now = Date.now();
      for (let i = 0; i < SITES; i++) {
        await backend.writeShortcut('links', { uid, slot: 0, label: `Site ${i}`, url: `${origin(i)}/`, date: new Date(now - i * 1000) });
      }
    } finally {
      await backend.close();
    }

    await withApp({ dataDir }, async ({ driver }) => {
      await driver.executeScript("localStorage.setItem('iconService', 'on')");
      await redirectFavicons(driver, service.base);
      await signIn(driver, email, password);
      await waitForRows(driver);
      const lineOf = (rows) => rows.find((r) => r.links.length === SITES)?.links;
      const inViewShown = (links) => links.filter((s) => s.inView).every((s) => s.loaded && s.icon.includes('/s2/favicons?'));
      const first = lineOf(
        await waitForBoard(driver, (rows) => lineOf(rows) && inViewShown(lineOf(rows)), 'every icon in view shown', 60000),
      );
      const shown = first.filter((s) => s.inView);
      assert.ok(shown.length >= 5 && shown.length < SITES / 2, `${shown.length} shortcuts in view`);
      assert.equal(first.at(-1).inView, false);
      // Nothing far from the visible part is asked for, and no picture is set for it.
      await waitFor(() => service.queries.length >= shown.length, 'the service asked for the sites in view');
      const asked = new Set(service.queries.map(askedSite));
      for (const s of shown) assert.ok(asked.has(origin(Number(s.title.split(' ')[1]))), `${s.title} was not asked for`);
      assert.ok(!asked.has(origin(SITES - 1)), 'the last site was asked for while far out of view');
      assert.ok(asked.size < SITES * 0.75, `${asked.size} of ${SITES} sites asked for at once`);
      assert.equal(first.at(-1).icon, null);

      // The line's right arrow, until the last shortcut shows.
      const row = await driver.findElement(By.xpath(`//*[@id='folderList']//*[contains(@class,'links')][.//*[@data-title='Site ${SITES - 1}']]`));
      await waitFor(async () => {
        const links = lineOf(await waitForRows(driver));
        if (links.at(-1).inView) return true;
        const arrows = await row.findElements(By.css('.groupArrowRight'));
        if (arrows.length > 0) await arrows[0].click();
        return false;
      }, 'the last shortcut brought into view', 30000);
      const last = lineOf(
        await waitForBoard(driver, (rows) => lineOf(rows).at(-1).loaded, 'the icon of the last shortcut shown', 30000),
      );
      assert.ok(last.at(-1).icon.includes(encodeURIComponent(origin(SITES - 1))), last.at(-1).icon);
      assert.ok(service.queries.map(askedSite).includes(origin(SITES - 1)));
      assert.ok(inViewShown(last), 'an icon in view is missing after scrolling');
      // The icons shown before are still there.
      for (const s of shown) assert.ok(last.find((x) => x.title === s.title).loaded, `${s.title} lost its icon`);
    });
  } finally {
    await service.close();
    removeDir(root);
  }
});
