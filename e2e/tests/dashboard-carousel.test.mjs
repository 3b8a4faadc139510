// The preview strip of the dashboard in the real program on the embedded
// backend: the premium previews the backend seeds show as real pictures, in
// the user's language, ten slides share the strip, and with eleven premium
// templates the strip moves on by one slide after its ten-second delay, goes
// on after the user drags it, and returns to the first slide after the last.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { removeDir, repoRoot, tempDir, withApp } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill, followLink, waitForSignedIn } from '../lib/screens.mjs';
import { harnessRequests } from '../lib/localBackend.mjs';

const seedDir = join(repoRoot, 'ui', 'public', 'seed');
const shipped = JSON.parse(readFileSync(join(seedDir, 'template-documents.json'), 'utf8'));
const isPremium = (d) => d.fields.type.integerValue !== '0';
const shippedPremium = shipped.documents.filter(isPremium);
/** The preview file the seed stores at an object path. */
const previewFile = (path) => shipped.objects.find((o) => o.path === path).file;
const DELAY_MS = 10000;

/** Signs up through the sign-up screen (English, the screen's default) and waits for the dashboard. */
async function signUp(driver) {
  await followLink(driver, '/register');
  await fill(driver, 'inputName', 'Vera');
  await fill(driver, 'inputLastname', 'Lind');
  await fill(driver, 'inputEmail', 'vera@example.com');
  await fill(driver, 'inputPassword', 'secret-pass-1');
  await (await byId(driver, 'btnSubmit')).click();
  await waitForSignedIn(driver);
}

/** The slide images once every one has a loaded picture: [{id, width, bytes}] in slide order. */
async function loadedPreviews(driver, count) {
  return waitFor(
    () =>
      driver.executeAsyncScript(
        `const [count, done] = arguments;
         const images = [...document.querySelectorAll('#versionsList .swiper-slide img')];
         if (images.length !== count || !images.every((i) => i.complete && i.naturalWidth > 0)) return done(null);
         Promise.all(images.map((i) => fetch(i.src).then((r) => r.arrayBuffer())))
           .then((bodies) => done(images.map((i, n) => ({ id: i.id, width: i.naturalWidth, bytes: bodies[n].byteLength }))))
           .catch(() => done(null));`,
        count,
      ),
    `${count} preview pictures loaded`,
    20000,
  );
}

test('the seeded premium previews show as real pictures of the user language, ten slides to the strip', async () => {
  await withApp({}, async ({ driver }) => {
    await signUp(driver);
    await waitFor(
      async () => (await driver.findElements(By.id('loadingPremium'))).length === 0,
      'the loading line to go',
    );
    assert.equal(
      await driver.executeScript("return document.querySelector('#versionsList h2').textContent"),
      'Next versions',
    );

    const previews = await loadedPreviews(driver, shippedPremium.length);
    assert.deepEqual(
      previews.map((p) => [p.id, p.bytes]),
      shippedPremium.map((t, i) => [
        `v${i}`,
        statSync(join(seedDir, 'previews', previewFile(t.fields.img_en.stringValue))).size,
      ]),
    );

    // Ten slides and nine gaps of 20 px share the strip's width; with five
    // slides all are in view and the strip has no other position to move to.
    const { strip, slide, positions, atBothEnds } = await driver.executeScript(`
      const s = document.querySelector('#versionsList .swiper');
      return { strip: s.clientWidth, slide: s.querySelector('.swiper-slide').getBoundingClientRect().width,
               positions: s.swiper.snapGrid.length, atBothEnds: s.swiper.isBeginning && s.swiper.isEnd };`);
    assert.ok(Math.abs(slide - (strip - 9 * 20) / 10) < 1, `slide ${slide} px in a strip of ${strip} px`);
    assert.deepEqual([positions, atBothEnds], [1, true]);
  });
});

/** Seeds a data folder, through the backend itself, with `count` premium templates reusing the shipped previews. */
async function seededDataDir(folder, count) {
  const seed = join(folder, 'seed');
  mkdirSync(join(seed, 'previews'), { recursive: true });
  const objects = [];
  const premium = Array.from({ length: count }, (_, i) => {
    const from = shippedPremium[i % shippedPremium.length];
    const id = String(201 + i);
    const fields = { ...from.fields, type: { integerValue: '1' } };
    for (const lang of ['es', 'en']) {
      const path = `templates/${id}/preview_${lang}.jpg`;
      const file = `${id}_${lang}.jpg`;
      copyFileSync(join(seedDir, 'previews', previewFile(from.fields[`img_${lang}`].stringValue)), join(seed, 'previews', file));
      fields[`img_${lang}`] = { stringValue: path };
      objects.push({ path, file });
    }
    return { id, fields };
  });
  const documents = [...shipped.documents.filter((d) => !isPremium(d)), ...premium];
  writeFileSync(join(seed, 'template-documents.json'), JSON.stringify({ documents, objects }));
  const dataDir = join(folder, 'data');
  mkdirSync(dataDir);
  process.env.ORVANTI_SEED_DIR = seed;
  try {
    await harnessRequests(dataDir, []);
  } finally {
    delete process.env.ORVANTI_SEED_DIR;
  }
  return dataDir;
}

/** The strip's state now; times count from the start of its first delay. */
const stripState = (driver) =>
  driver.executeScript(`
    const s = document.querySelector('#versionsList .swiper').swiper;
    const strip = s.el.getBoundingClientRect(), last = s.slides[s.slides.length - 1].getBoundingClientRect();
    return { at: performance.now() - window.carouselStart, index: s.activeIndex, translate: s.translate,
             running: s.autoplay.running, animating: s.animating, isEnd: s.isEnd, lastRightGap: strip.right - last.right,
             events: window.carouselEvents };`);

const steps = (state) => state.events.filter((e) => e.name === 'slideChange');

test('eleven premium templates: a step after 10 s brings in the last slide, a drag does not stop the strip, and the next step goes back to the first', async () => {
  const folder = tempDir('orvanti-e2e-carousel-');
  try {
    const dataDir = await seededDataDir(folder, 11);
    await withApp({ dataDir }, async ({ driver }) => {
      await signUp(driver);
      await waitFor(
        () =>
          driver.executeScript("return !!document.querySelector('#versionsList .swiper')?.swiper?.autoplay.running"),
        'the strip to start',
      );
      // From here every step and every touch of the strip is recorded with its time.
      const { snaps, step } = await driver.executeScript(`
        const s = document.querySelector('#versionsList .swiper').swiper;
        window.carouselStart = performance.now() - (${DELAY_MS} - s.autoplay.timeLeft);
        window.carouselEvents = [];
        for (const name of ['slideChange', 'touchEnd'])
          s.on(name, () => window.carouselEvents.push(
            { name, at: performance.now() - window.carouselStart, index: s.activeIndex, translate: s.translate }));
        return { snaps: s.snapGrid.length,
                 step: s.slides[1].getBoundingClientRect().left - s.slides[0].getBoundingClientRect().left };`);
      const start = await stripState(driver);
      assert.equal(snaps, 2, 'eleven slides, ten in view: two positions');
      assert.deepEqual([start.index, start.translate, start.isEnd, start.running], [0, 0, false, true]);
      assert.ok(start.at < DELAY_MS, `strip started ${start.at} ms ago`);

      // 1. After its delay the strip moves on by one slide; the last one now ends at the right edge.
      const moved = await waitFor(
        async () => {
          const s = await stripState(driver);
          return steps(s).length > 0 && !s.animating ? s : null;
        },
        'the first step',
        DELAY_MS + 2000,
      );
      const [one] = steps(moved);
      assert.equal(one.index, 1);
      // The strip's timeLeft is refreshed once a frame, so the start taken from it
      // can be late by a frame or two on a loaded machine: the step then seems early.
      assert.ok(one.at >= DELAY_MS - 300 && one.at < DELAY_MS + 1000, `the first step came at ${one.at} ms`);
      assert.ok(Math.abs(moved.translate + step) < 1, `at ${moved.translate} after a step of ${step}`);
      assert.equal(moved.isEnd, true);
      assert.ok(Math.abs(moved.lastRightGap) < 1, `the last slide ends ${moved.lastRightGap} px from the right edge`);

      // 2. The user drags the strip with the mouse, leftwards past its end, and lets go.
      const strip = await driver.findElement(By.css('#versionsList .swiper'));
      await driver
        .actions({ async: true })
        .move({ origin: strip, x: 0, y: 0 })
        .press()
        .move({ origin: strip, x: -20, y: 0, duration: 100 })
        .move({ origin: strip, x: -120, y: 0, duration: 300 })
        .release()
        .perform();
      const dragged = await stripState(driver);
      const released = dragged.events.find((e) => e.name === 'touchEnd');
      assert.ok(
        released && released.translate < moved.translate - 1,
        `the strip followed the mouse: ${JSON.stringify(dragged.events)}`,
      );
      assert.equal(dragged.running, true, 'the drag left the automatic movement on');

      // 3. The next step goes back to the first slide instead of wrapping around.
      const back = await waitFor(
        async () => {
          const s = await stripState(driver);
          return steps(s).length > 1 ? s : null;
        },
        'the step back to the first slide',
        DELAY_MS + 2000,
      );
      const [, wrap] = steps(back);
      assert.deepEqual(
        steps(back).map((e) => e.index),
        [1, 0],
      );
      assert.ok(
        wrap.at >= 2 * DELAY_MS - 100 && wrap.at < released.at + DELAY_MS + 1000,
        `back to the first slide at ${wrap.at} ms, the drag ended at ${released.at} ms`,
      );
      await waitFor(
        async () => {
          const s = await stripState(driver);
          return !s.animating && s.translate === 0;
        },
        'the strip back at its start',
        2000,
      );
    });
  } finally {
    removeDir(folder);
  }
});
