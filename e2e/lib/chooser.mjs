// The GTK file chooser as a user works it: key presses (xdotool) into its window.
import { execFileSync } from 'node:child_process';
import { waitFor } from './page.mjs';
import { windowsTitled } from './x11.mjs';

/** The title of the chooser for a file; a folder's is "Choose a folder". */
export const FILE_CHOOSER = 'Choose a file';

/** Presses keys (xdotool's names) in the focused window, with no modifier held. */
export const keys = (...names) => execFileSync('xdotool', ['key', '--clearmodifiers', ...names]);

/** Waits for the chooser titled `title` and focuses it for the key presses; answers its window. */
export async function focusChooser(title = FILE_CHOOSER) {
  const [win] = await waitFor(() => {
    const found = windowsTitled(title);
    return found.length > 0 ? found : null;
  }, `the chooser "${title}"`);
  execFileSync('xdotool', ['windowfocus', '--sync', win.id]);
  return win;
}

/**
 * Picks `name` in the home folder of the chooser titled `title`: the home
 * folder, then a bare name in the location field (a whole path typed there is
 * mangled by the field's completion), then Enter.
 */
export async function chooseInHome(name, { title = FILE_CHOOSER, delayMs = 40 } = {}) {
  await focusChooser(title);
  keys('alt+Home');
  keys('ctrl+l');
  execFileSync('xdotool', ['type', '--delay', String(delayMs), name]);
  keys('Return');
}

/** The title of the save chooser. */
export const SAVE_CHOOSER = 'Save a file';

/**
 * Saves under `name` in the save chooser, which opens in the home folder with
 * its name field focused: the field's text replaced by `name`, then Enter.
 */
export async function saveAs(name, { delayMs = 40 } = {}) {
  await focusChooser(SAVE_CHOOSER);
  keys('ctrl+a');
  execFileSync('xdotool', ['type', '--delay', String(delayMs), name]);
  keys('Return');
}

/**
 * The chooser's question before it replaces a file: a window of the app with
 * no title. Answers whether one is there now.
 */
export function replaceQuestionShown() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  return /^\s*0x[0-9a-f]+ \(has no name\): \("orvanti" "Orvanti"\)/m.test(tree);
}
