// The main frame stays on the app's own origin, and command-line arguments change nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { withApp } from '../lib/app.mjs';
import { waitFor } from '../lib/page.mjs';
import { signInShown } from '../lib/screens.mjs';

test('the page cannot navigate the main frame away from the app', async () => {
  await withApp({}, async ({ driver }) => {
    for (const target of ['https://example.com/', 'file:///etc/hostname', 'data:text/html,<p>away</p>', 'about:blank']) {
      await driver.executeScript('location.href = arguments[0]', target).catch(() => {});
      // A navigation, had it been allowed, starts at once.
      await sleep(300);
      const where = await driver.executeScript('return location.href');
      const url = new URL(where);
      assert.deepEqual([url.protocol, url.host], ['orvanti:', 'localhost'], `${target} → ${where}`);
      assert.ok(await signInShown(driver), `${target}: the sign-in screen is gone`);
    }
  });
});

test('command-line arguments change nothing', async () => {
  const args = ['--help', '--version', 'https://example.com/', '/etc/hostname', '--data-dir=/nonexistent'];
  await withApp({ args }, async ({ driver }) => {
    assert.equal(await driver.getTitle(), 'Orvanti');
    await waitFor(() => signInShown(driver), 'the sign-in screen');
    assert.equal(await driver.executeScript('return location.href'), 'orvanti://localhost/');
  });
});
