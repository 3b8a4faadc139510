// Sign-up on the local backend: the account, its starting user document, and
// the signed-in screen that follows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from '../lib/app.mjs';
import { byId, path, waitFor } from '../lib/page.mjs';
import { fill, followLink, textOf, valueOf, waitForSignedIn, errorText } from '../lib/screens.mjs';
import { readDocument, uidOf } from '../lib/localBackend.mjs';

const cases = [
  { lang: 'es', flagClicks: 1, nombre: '  Ana María ', apellido: "O'Brien  Núñez" },
  { lang: 'en', flagClicks: 0, nombre: 'Zoë', apellido: 'Smith' },
];

for (const c of cases) {
  test(`a sign-up in ${c.lang === 'es' ? 'Spanish' : 'English'} stores lang "${c.lang}" and lands on "/" signed in`, async () => {
    await withApp({}, async (app) => {
      const { driver, dataDir } = app;
      await followLink(driver, '/register');
      for (let i = 0; i < c.flagClicks; i++) await (await byId(driver, 'langChange')).click();

      const email = `new.user.${c.lang}@example.com`;
      await fill(driver, 'inputName', c.nombre);
      await fill(driver, 'inputLastname', c.apellido);
      await fill(driver, 'inputEmail', email);
      await fill(driver, 'inputPassword', 'secret-pass-1');
      await (await byId(driver, 'btnSubmit')).click();

      await waitForSignedIn(driver);
      assert.equal(await path(driver), '/');

      const uid = uidOf(dataDir, email);
      assert.ok(uid, 'no account was made');
      const stored = await waitFor(() => readDocument(dataDir, 'users', uid), 'the user document');
      const categorias = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [String(i), 'Click para editar']));
      assert.deepEqual(stored.data, {
        apellido: c.apellido,
        avatar: '',
        categorias,
        nombre: c.nombre,
        settings: { current_template: '0', lang: c.lang },
      });
      // The template is text, not a number.
      assert.deepEqual(stored.raw.settings.mapValue.fields.current_template, { stringValue: '0' });

      const lines = await app.consoleLines();
      assert.ok(lines.some((l) => l.startsWith('Save data')), 'no "Save data" line');
    });
  });
}

test('a rejected sign-up keeps the fields and shows the fixed Spanish error', async () => {
  await withApp({}, async ({ driver, dataDir }) => {
    await followLink(driver, '/register');
    const fields = { inputName: 'Ana', inputLastname: 'Ruiz', inputEmail: 'short@example.com', inputPassword: '12345' };
    for (const [id, text] of Object.entries(fields)) await fill(driver, id, text);
    await (await byId(driver, 'btnSubmit')).click();
    const text = await errorText(driver, 'errorRegistro');
    assert.match(text, /^Error de registro: .*auth\/weak-password/);
    for (const [id, t] of Object.entries(fields)) assert.equal(await valueOf(driver, id), t, id);
    assert.equal(await path(driver), '/register');
    assert.equal(uidOf(dataDir, 'short@example.com'), null);

    // A malformed address: the fixed Spanish text even on the English screen.
    await fill(driver, 'inputEmail', 'nobody@localhost');
    await (await byId(driver, 'btnSubmit')).click();
    await waitFor(async () => (await textOf(driver, 'errorRegistro')) === 'Introduzca un email válido', 'the address error');
  });
});
