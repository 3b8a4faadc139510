// The preview strip of the dashboard in the real program on the embedded
// backend: the premium previews the backend seeds show as real pictures, in
// the user's language, ten slides share the strip, and the strip moves on by
// one slide after its ten-second delay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { By } from 'selenium-webdriver';
import { removeDir, repoRoot, tempDir, withApp } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill, followLink, textOf, waitForSignedIn } from '../lib/screens.mjs';
import { harnessRequests } from '../lib/localBackend.mjs';

const seedDir = join(repoRoot, 'ui', 'public', 'seed');
const shipped = JSON.parse(readFileSync(join(seedDir, 'templates.json'), 'utf8'));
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

    const previews = await loadedPreviews(driver, shipped.premium.length);
    assert.deepEqual(
      previews.map((p) => [p.id, p.bytes]),
      shipped.premium.map((t, i) => [`v${i}`, statSync(join(seedDir, 'previews', t.preview_en)).size]),
    );

    // Ten slides and nine gaps of 20 px share the strip's width.
    const { strip, slide } = await driver.executeScript(`
      const s = document.querySelector('#versionsList .swiper');
      return { strip: s.clientWidth, slide: s.querySelector('.swiper-slide').getBoundingClientRect().width };`);
    assert.ok(Math.abs(slide - (strip - 9 * 20) / 10) < 1, `slide ${slide} px in a strip of ${strip} px`);
  });
});

test('with twelve premium templates the strip moves on by one slide once its delay has passed', async () => {
  // A data folder seeded ahead, through the backend itself, with twelve
  // premium templates that reuse the shipped preview files.
  const folder = tempDir('orvanti-e2e-carousel-');
  try {
    const seed = join(folder, 'seed');
    mkdirSync(join(seed, 'previews'), { recursive: true });
    const premium = Array.from({ length: 12 }, (_, i) => {
      const from = shipped.premium[i % shipped.premium.length];
      const id = String(201 + i);
      for (const lang of ['es', 'en']) {
        copyFileSync(join(seedDir, 'previews', from[`preview_${lang}`]), join(seed, 'previews', `${id}_${lang}.jpg`));
      }
      return {
        ...from,
        id,
        type: 1,
        img_es: `templates/${id}/preview_es.jpg`,
        img_en: `templates/${id}/preview_en.jpg`,
        preview_es: `${id}_es.jpg`,
        preview_en: `${id}_en.jpg`,
      };
    });
    writeFileSync(join(seed, 'templates.json'), JSON.stringify({ ...shipped, premium }));
    const dataDir = join(folder, 'data');
    mkdirSync(dataDir);
    process.env.ORVANTI_SEED_DIR = seed;
    try {
      await harnessRequests(dataDir, []);
    } finally {
      delete process.env.ORVANTI_SEED_DIR;
    }

    await withApp({ dataDir }, async ({ driver }) => {
      await signUp(driver);
      await loadedPreviews(driver, 12);
      // Every step from now on is recorded with the time it began.
      const start = await driver.executeScript(`
        const s = document.querySelector('#versionsList .swiper').swiper;
        window.carouselSteps = [];
        s.on('slideChange', () => window.carouselSteps.push({ at: performance.now(), index: s.activeIndex }));
        return { at: performance.now(), index: s.activeIndex, timeLeft: s.autoplay.timeLeft, running: s.autoplay.running,
                 translate: s.translate, step: s.slides[0].getBoundingClientRect().width + 20 };`);
      assert.equal(start.index, 0);
      assert.equal(start.running, true);
      assert.ok(start.timeLeft > 0 && start.timeLeft <= DELAY_MS, `time left ${start.timeLeft}`);

      await sleep(start.timeLeft + 1000);
      const end = await driver.executeScript(`
        const s = document.querySelector('#versionsList .swiper').swiper;
        return { steps: window.carouselSteps, index: s.activeIndex, translate: s.translate };`);
      assert.deepEqual(
        end.steps.map((s) => s.index),
        [1],
        'one step, to the second slide',
      );
      // The step came when the delay, counted from the strip's start, was over.
      const sinceStart = end.steps[0].at - start.at + (DELAY_MS - start.timeLeft);
      assert.ok(
        sinceStart >= DELAY_MS - 100 && sinceStart < DELAY_MS + 1000,
        `the step came ${sinceStart} ms after the start`,
      );
      assert.equal(end.index, 1);
      assert.ok(
        Math.abs(end.translate - (start.translate - start.step)) < 1,
        `moved from ${start.translate} to ${end.translate}`,
      );
    });
  } finally {
    removeDir(folder);
  }
});
