// The premium previews on the Firebase backend: the deployment's template
// seed (deploy/firebase/seed-templates.mjs) loads the documents into the
// Firestore emulator and the preview pictures into the Storage emulator, and
// the real program's preview strip then shows each one as a real picture, at
// the path its template document names for the user's language.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { repoRoot, withApp } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill, followLink } from '../lib/screens.mjs';
import { project, uniqueEmail, templateSeed } from './emulator-rest.mjs';
import { seed } from '../../deploy/firebase/seed-templates.mjs';

const binary = process.env.ORVANTI_FIREBASE_BINARY || join(repoRoot, 'build', 'firebase-e2e', 'bin', 'orvanti');
const CLOUD_MS = 30000;

function setting(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set: run this suite through scripts/tests.d/65-e2e-firebase`);
  return v;
}

test('the seeded previews show as real pictures of the user language', async () => {
  const catalogue = JSON.parse(readFileSync(join(repoRoot, 'art', 'catalogue.json'), 'utf8'));
  const previews = join(repoRoot, 'ui', 'public', 'seed', 'previews');
  const target = {
    firestoreBase: `http://${setting('ORVANTI_EMULATOR_FIRESTORE')}`,
    storageBase: `http://${setting('ORVANTI_EMULATOR_STORAGE')}`,
    project: project(),
    bucket: `${project()}.appspot.com`,
    authorization: 'Bearer owner',
  };
  const seeded = await seed(templateSeed(), target, previews);
  assert.equal(seeded.objects, catalogue.premium.length * 2);
  // Both languages' objects hold the generator's pictures, byte for byte, at the documents' paths.
  for (const t of catalogue.premium) {
    for (const lang of ['es', 'en']) {
      const res = await fetch(
        `${target.storageBase}/v0/b/${target.bucket}/o/${encodeURIComponent(t[`img_${lang}`])}?alt=media`,
        { headers: { Authorization: target.authorization } },
      );
      assert.equal(res.status, 200, t[`img_${lang}`]);
      const stored = Buffer.from(await res.arrayBuffer());
      assert.ok(stored.equals(readFileSync(join(previews, t[`preview_${lang}`]))), `${t[`img_${lang}`]} differs`);
    }
  }

  await withApp({ binary }, async ({ driver }) => {
    // A sign-up on the English screen (its default): the user's language is "en".
    await followLink(driver, '/register');
    await fill(driver, 'inputName', 'Vera');
    await fill(driver, 'inputLastname', 'Lind');
    await fill(driver, 'inputEmail', uniqueEmail('carousel'));
    await fill(driver, 'inputPassword', 'secret-pass-1');
    await (await byId(driver, 'btnSubmit')).click();
    await waitFor(
      async () => (await driver.findElements(By.id('content'))).length > 0,
      'the signed-in screen',
      CLOUD_MS,
    );

    const shown = await waitFor(
      () =>
        driver.executeScript(
          `
          const [count] = arguments;
          const images = [...document.querySelectorAll('#versionsList .swiper-slide img')];
          if (images.length !== count || !images.every((i) => i.complete && i.naturalWidth > 0)) return null;
          return images.map((i) => ({ id: i.id, src: i.src }));`,
          catalogue.premium.length,
        ),
      'the preview pictures loaded',
      CLOUD_MS,
    );
    // The strip lists the premium templates by type, then by id; the catalogue holds them in that order.
    assert.deepEqual(
      shown.map((p) => p.id),
      catalogue.premium.map((_, i) => `v${i}`),
    );
    catalogue.premium.forEach((t, i) => {
      assert.ok(shown[i].src.includes(encodeURIComponent(t.img_en)), `v${i} shows ${shown[i].src}, not ${t.img_en}`);
    });
  });
});
