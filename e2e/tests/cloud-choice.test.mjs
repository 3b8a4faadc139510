// A cloud configuration that cannot be used stops the program at a screen of
// its own: which file, what is wrong, that nothing was changed. It never
// falls back to the embedded backend, and the file stays as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { removeDir, tempDir, withApp } from '../lib/app.mjs';
import { exists, waitFor } from '../lib/page.mjs';
import { textOf } from '../lib/screens.mjs';

const cases = [
  {
    name: 'a default file that is not JSON',
    file: (config) => join(config, 'orvanti', 'firebase.json'),
    text: '{"apiKey": "k",',
    args: () => [],
    what: 'The file is not JSON.',
  },
  {
    name: 'a default file whose emulator address is not host:port',
    file: (config) => join(config, 'orvanti', 'firebase.json'),
    text: JSON.stringify({
      apiKey: 'k', authDomain: 'p.firebaseapp.com', projectId: 'p', storageBucket: 'p.appspot.com', appId: '1:2:web:3',
      emulators: { auth: 'http://127.0.0.1:9099' },
    }),
    args: () => [],
    what: 'emulators.auth is not an address of the form host:port.',
  },
  {
    name: '--firebase-config naming a file that does not exist',
    file: (config) => join(config, 'elsewhere.json'),
    text: null,
    args: (file) => ['--firebase-config', file],
    what: 'The file does not exist.',
  },
];

for (const c of cases) {
  test(`${c.name}: the problem screen, nothing changed`, async () => {
    const config = tempDir('orvanti-e2e-config-');
    const dataDir = tempDir('orvanti-e2e-data-');
    try {
      mkdirSync(join(config, 'orvanti'));
      const file = c.file(config);
      if (c.text !== null) writeFileSync(file, c.text);
      await withApp({ dataDir, args: c.args(file), env: { XDG_CONFIG_HOME: config } }, async (app) => {
        const { driver } = app;
        await waitFor(() => exists(driver, 'cloudProblem'), 'the cloud problem screen');
        assert.equal(await textOf(driver, 'cloudProblemFile'), `File: ${file}`);
        assert.equal(await textOf(driver, 'cloudProblemWhat'), c.what);
        assert.match(await textOf(driver, 'cloudProblemNothingChanged'), /^Nothing was changed/);
        assert.equal(await exists(driver, 'btnSubmit'), false, 'the sign-in screen shows behind it');
        const { output } = await app.logs();
        assert.match(output, /the cloud configuration .* cannot be used/);
      });
      if (c.text !== null) assert.equal(readFileSync(file, 'utf8'), c.text);
      else assert.equal(existsSync(file), false);
    } finally {
      removeDir(config);
      removeDir(dataDir);
    }
  });
}
