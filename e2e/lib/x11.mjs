// What the X server knows about the app's windows (xwininfo and xprop, from x11-utils).
import { execFileSync } from 'node:child_process';

/**
 * Top-level windows titled `title`, as {id, width, height, x, y}, largest
 * first (GTK also maps a small leader window with the same name).
 */
export function windowsTitled(title) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const found = [];
  // e.g.   0x20000e "Orvanti": ("orvanti" "Orvanti")  1280x800+0+0  +0+0
  // A window partly off the screen's top or left shows as "+92+-11".
  const line = /^\s*(0x[0-9a-f]+) "((?:[^"\\]|\\.)*)":.*?\s(\d+)x(\d+)([+-]-?\d+)([+-]-?\d+)\s+([+-]-?\d+)([+-]-?\d+)\s*$/;
  const offset = (text) => Number(text.replace(/^\+/, ''));
  for (const text of tree.split('\n')) {
    const m = line.exec(text);
    if (!m || m[2] !== title) continue;
    found.push({ id: m[1], width: +m[3], height: +m[4], x: offset(m[7]), y: offset(m[8]) });
  }
  return found.sort((a, b) => b.width * b.height - a.width * a.height);
}

/** The size hints the window gives the window manager (WM_NORMAL_HINTS). */
export function sizeHints(id) {
  const text = execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { encoding: 'utf8' });
  const pair = (what) => {
    const m = new RegExp(`program specified ${what} size: (\\d+) by (\\d+)`).exec(text);
    return m ? { width: +m[1], height: +m[2] } : null;
  };
  return { min: pair('minimum'), max: pair('maximum'), text };
}

/** The screen's size as the X server reports it. */
export function screenSize() {
  const text = execFileSync('xwininfo', ['-root'], { encoding: 'utf8' });
  return {
    width: +/Width:\s+(\d+)/.exec(text)[1],
    height: +/Height:\s+(\d+)/.exec(text)[1],
  };
}
