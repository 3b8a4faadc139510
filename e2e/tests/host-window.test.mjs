// The main window: its title, its size on this screen, and that it keeps that size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from '../lib/app.mjs';
import { windowsTitled, sizeHints, screenSize } from '../lib/x11.mjs';

test('the window is titled "Orvanti", fills the work area and cannot be resized', async () => {
  await withApp({}, async ({ driver }) => {
    assert.equal(await driver.getTitle(), 'Orvanti');

    // Xvfb has no panels, so the work area is the whole screen.
    const screen = screenSize();
    const [win] = windowsTitled('Orvanti');
    assert.ok(win, 'no X window titled "Orvanti"');
    assert.deepEqual(
      { width: win.width, height: win.height, x: win.x, y: win.y },
      { width: screen.width, height: screen.height, x: 0, y: 0 },
    );
    const outer = await driver.executeScript('return [window.outerWidth, window.outerHeight]');
    assert.deepEqual(outer, [screen.width, screen.height]);
    const inner = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
    assert.equal(inner[0], screen.width);
    assert.ok(inner[1] > screen.height / 2 && inner[1] <= screen.height, `inner height ${inner[1]}`);

    // The window tells the window manager its size is fixed.
    const hints = sizeHints(win.id);
    assert.deepEqual(hints.min, { width: screen.width, height: screen.height }, hints.text);
    assert.deepEqual(hints.max, { width: screen.width, height: screen.height }, hints.text);

    // Asking for another size changes nothing (the driver may also refuse outright).
    for (const rect of [
      { width: 800, height: 600 },
      { width: 1920, height: 1200 },
    ]) {
      await driver.manage().window().setRect(rect).catch(() => {});
      const [after] = windowsTitled('Orvanti');
      assert.ok(after, `no window titled "Orvanti" after asking for ${rect.width}x${rect.height}`);
      assert.deepEqual({ width: after.width, height: after.height }, { width: screen.width, height: screen.height });
      const now = await driver.manage().window().getRect();
      assert.deepEqual({ width: now.width, height: now.height }, { width: screen.width, height: screen.height });
    }
  });
});
