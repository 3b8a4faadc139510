// The menu's keys, pressed through the X server as a user would: Ctrl+C and
// Ctrl+V copy and paste text between the interface's fields.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { Key } from 'selenium-webdriver';
import { withApp } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill, valueOf } from '../lib/screens.mjs';
import { windowsTitled } from '../lib/x11.mjs';

const press = (keys) => execFileSync('xdotool', ['key', '--clearmodifiers', keys]);

test('Ctrl+C and Ctrl+V copy and paste text in the fields', async () => {
  await withApp({}, async ({ driver }) => {
    const [win] = windowsTitled('Orvanti');
    execFileSync('xdotool', ['windowfocus', '--sync', win.id]);

    const text = 'copied.text@example.com';
    const source = await fill(driver, 'inputEmail', text);
    await source.sendKeys(Key.chord(Key.CONTROL, 'a'));
    press('ctrl+c');

    await (await byId(driver, 'inputPassword')).click();
    press('ctrl+v');
    await waitFor(async () => (await valueOf(driver, 'inputPassword')) === text, 'the pasted text');
    assert.equal(await valueOf(driver, 'inputEmail'), text, 'copying changed the source field');
  });
});
