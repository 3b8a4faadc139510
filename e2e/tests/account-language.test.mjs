// The account screens' language: first run, the flag, and the carry-over to the next screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from '../lib/app.mjs';
import { byId, local, waitFor } from '../lib/page.mjs';
import { fill, flagPath, followLink, textOf } from '../lib/screens.mjs';

const titleText = (driver) =>
  driver.executeScript("return document.querySelector('h3.loginTitle')?.textContent ?? null");

test('the first run opens in English with the flag of Spain and leaves lang = "en"', async () => {
  await withApp({}, async (app) => {
    const { driver } = app;
    assert.equal(await local(driver, 'lang'), 'en');
    assert.equal(await titleText(driver), 'Get into your universe');
    assert.equal(await textOf(driver, 'btnSubmit'), 'Log In');
    assert.equal(await flagPath(driver), '/img/lang/es.png');
    const placeholder = await (await byId(driver, 'inputEmail')).getAttribute('placeholder');
    assert.equal(placeholder, 'email');

    // Every drawing logs the stored value; typing redraws the screen.
    await fill(driver, 'inputEmail', 'a');
    await waitFor(async () => (await app.consoleLines()).includes('Local lang: en'), 'the console line "Local lang: en"');
    // Typing never changes the language.
    assert.equal(await local(driver, 'lang'), 'en');
  });
});

test('the flag switches the language and the next screen opens in it', async () => {
  await withApp({}, async (app) => {
    const { driver } = app;
    await (await byId(driver, 'langChange')).click();
    await waitFor(async () => (await titleText(driver)) === 'Entra en tu universo', 'the Spanish title');
    assert.equal(await flagPath(driver), '/img/lang/en.png');
    assert.equal(await local(driver, 'lang'), 'es');
    assert.equal(await textOf(driver, 'btnSubmit'), 'Iniciar sesión');

    await followLink(driver, '/register');
    assert.equal(await titleText(driver), 'Regístrate en Orvanti');
    assert.equal(await flagPath(driver), '/img/lang/en.png');

    // Back to English from the sign-up screen; the sign-in screen follows.
    await (await byId(driver, 'langChange')).click();
    await waitFor(async () => (await titleText(driver)) === 'Sign up to Orvanti', 'the English sign-up title');
    assert.equal(await local(driver, 'lang'), 'en');
    await followLink(driver, '/');
    assert.equal(await titleText(driver), 'Get into your universe');
    assert.equal(await flagPath(driver), '/img/lang/es.png');
  });
});
