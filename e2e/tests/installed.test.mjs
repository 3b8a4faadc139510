// The installed program: started from where `cmake --install` or the .deb put
// it, it draws the sign-in screen from the interface built into it, keeps its
// data in the user's XDG data folder, writes nothing into the install tree,
// and its window belongs to the desktop entry installed beside it.
//
// scripts/tests.d/70-install runs this file with
//   ORVANTI_INSTALLED_PREFIX   the install prefix (/usr/local, /usr)
//   ORVANTI_INSTALLED_DESTDIR  optional: the DESTDIR the files were put under;
//                              nothing under it may change during the run
//   ORVANTI_INSTALLED_VERSION  the project version, which the program must report
// Without ORVANTI_INSTALLED_PREFIX (the plain e2e suite) the test is skipped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, lstatSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, tempDir, removeDir, repoRoot } from '../lib/app.mjs';
import { waitForSignIn } from '../lib/screens.mjs';
import { windowsTitled } from '../lib/x11.mjs';

const prefix = process.env.ORVANTI_INSTALLED_PREFIX;
const destdir = process.env.ORVANTI_INSTALLED_DESTDIR || '';
const version = process.env.ORVANTI_INSTALLED_VERSION;

/** Every entry under dir as "path type size mtime" lines, sorted. */
function snapshot(dir) {
  const lines = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      const s = lstatSync(p);
      lines.push(`${p} ${s.isDirectory() ? 'd' : s.isSymbolicLink() ? 'l' : 'f'} ${s.size} ${s.mtimeMs}`);
      if (s.isDirectory()) walk(p);
    }
  };
  walk(dir);
  return lines.sort();
}

/** The value of `key` in the [Desktop Entry] group of a desktop file's text. */
function desktopValue(text, key) {
  const m = new RegExp(`^${key}=(.*)$`, 'm').exec(text);
  return m ? m[1] : null;
}

test(
  'the installed program draws the sign-in screen from its own interface and keeps its data in the XDG data folder',
  { skip: prefix ? false : 'no installed program (scripts/tests.d/70-install runs this file)' },
  async () => {
    const root = join(destdir || '/', prefix);
    const binary = join(root, 'bin', 'orvanti');
    const entry = readFileSync(join(root, 'share', 'applications', 'orvanti.desktop'), 'utf8');
    assert.equal(desktopValue(entry, 'Exec'), join(prefix, 'bin', 'orvanti'), 'the desktop entry starts another program');
    const before = destdir ? snapshot(destdir) : null;

    // A user's session: no ORVANTI_DATA_DIR, the XDG folders of a fresh home.
    const home = tempDir('orvanti-installed-home-');
    const xdg = {
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_STATE_HOME: join(home, 'state'),
    };
    try {
      await withApp({ binary, env: { ...xdg, ORVANTI_DATA_DIR: undefined } }, async ({ driver }) => {
        await waitForSignIn(driver);
        // The version it gives the automation session, as the driver reports it.
        assert.ok(version, 'ORVANTI_INSTALLED_VERSION is not set');
        assert.equal((await driver.getCapabilities()).get('browserVersion'), version);
        assert.ok(await driver.executeScript("return document.getElementById('btnSubmit').getClientRects().length > 0"),
          'the sign-in button is not drawn');

        // The same interface the build embedded: the entry document as the build's store holds it.
        const served = await driver.executeAsyncScript(
          'const done = arguments[arguments.length - 1]; fetch("/").then((r) => r.text()).then(done, (e) => done(String(e)));',
        );
        const built = execFileSync(join(repoRoot, 'build', 'release', 'bin', 'orvanti-store'), ['cat', '/index.html'], {
          encoding: 'utf8',
        });
        assert.equal(served, built);

        // The launcher groups the window under the installed entry: the WM_CLASS
        // instance is the entry's name, the class its StartupWMClass.
        const [win] = windowsTitled('Orvanti');
        assert.ok(win, 'no window titled Orvanti');
        const wmClass = execFileSync('xprop', ['-id', win.id, 'WM_CLASS'], { encoding: 'utf8' });
        assert.match(wmClass, /= "([^"]*)", "([^"]*)"/);
        const [, instance, klass] = /= "([^"]*)", "([^"]*)"/.exec(wmClass);
        assert.equal(instance, 'orvanti');
        assert.equal(klass, desktopValue(entry, 'StartupWMClass'));
      });

      assert.ok(existsSync(join(xdg.XDG_DATA_HOME, 'orvanti', 'webview')), 'nothing under $XDG_DATA_HOME/orvanti');
      if (destdir) assert.deepEqual(snapshot(destdir), before, 'the run changed the install tree');
    } finally {
      removeDir(home);
    }
  },
);
