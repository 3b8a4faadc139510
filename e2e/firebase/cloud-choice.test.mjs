// The program as everyone gets it (the release build, whose interface has no
// Firebase project built in) chooses Firebase at start from a configuration
// file in the user's XDG config folder: here one that points at the
// emulators. A sign-up lands in the emulators, not in the embedded backend.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { defaultBinary, removeDir, tempDir, withApp } from '../lib/app.mjs';
import { signUp } from '../lib/dashboard.mjs';
import { waitFor } from '../lib/page.mjs';
import { readDocument, uidOf, uniqueEmail, project } from './emulator-rest.mjs';

const CLOUD_MS = 30000;

/** A web configuration of the emulators' project, with their addresses as host:port. */
function emulatorConfigText() {
  const p = project();
  const emulators = {
    auth: process.env.ORVANTI_EMULATOR_AUTH,
    firestore: process.env.ORVANTI_EMULATOR_FIRESTORE,
    ...(process.env.ORVANTI_EMULATOR_STORAGE ? { storage: process.env.ORVANTI_EMULATOR_STORAGE } : {}),
  };
  for (const [name, v] of Object.entries(emulators)) {
    if (!v) throw new Error(`no address for the ${name} emulator: run this suite through scripts/tests.d/65-e2e-firebase`);
  }
  return JSON.stringify({
    apiKey: 'demo-api-key',
    authDomain: `${p}.firebaseapp.com`,
    projectId: p,
    storageBucket: `${p}.appspot.com`,
    messagingSenderId: '000000000000',
    appId: '1:000000000000:web:0000000000000000000000',
    emulators,
  });
}

test('a configuration file in XDG_CONFIG_HOME puts the released program on Firebase: a sign-up writes the user document there', async () => {
  const config = tempDir('orvanti-e2e-config-');
  const dataDir = tempDir('orvanti-e2e-data-');
  try {
    mkdirSync(join(config, 'orvanti'));
    writeFileSync(join(config, 'orvanti', 'firebase.json'), emulatorConfigText());
    await withApp({ binary: defaultBinary, dataDir, env: { XDG_CONFIG_HOME: config } }, async ({ driver }) => {
      const email = uniqueEmail('choice');
      await signUp(driver, { nombre: 'Inés', apellido: 'Río', email, password: 'secreto-123' });
      const uid = await waitFor(() => uidOf(email), 'the account on the Auth emulator', CLOUD_MS);
      const user = await waitFor(() => readDocument('users', uid), `users/${uid} on the Firestore emulator`, CLOUD_MS);
      assert.equal(user.nombre, 'Inés');
      assert.equal(user.apellido, 'Río');
      assert.deepEqual(user.settings, { current_template: '0', lang: 'en' });
    });
    // The embedded backend was never opened for an account.
    assert.equal(existsSync(join(dataDir, 'cloud.sqlite3')) && localAccounts(dataDir) > 0, false);
  } finally {
    removeDir(config);
    removeDir(dataDir);
  }
});

function localAccounts(dataDir) {
  try {
    return Number(execFileSync('sqlite3', [join(dataDir, 'cloud.sqlite3'), 'SELECT count(*) FROM accounts'], { encoding: 'utf8' }).trim());
  } catch {
    return 0;
  }
}
