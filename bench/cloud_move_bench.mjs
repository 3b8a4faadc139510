// The cloud choice's figures, side by side in one run, under the X display
// in $DISPLAY and with the emulators of $ORVANTI_EMULATOR_* (both given by
// scripts/bench.d/60-cloud-move):
//
//  1. start to the sign-in screen on the embedded backend: the release build,
//     next to $BENCH_BEFORE_BINARY when given (a build from before the cloud
//     choice), both with no configuration file;
//  2. start to the sign-in screen on the emulators (a configuration file in a
//     test XDG_CONFIG_HOME);
//  3. a move of a board of 504 shortcuts and an avatar from this machine into
//     the emulators through the sync dialog: from the account button to the
//     configuration file written after the checked copy.
//
// A start is timed from the spawn of the driver to the sign-in screen in the
// page, so every figure carries the same WebDriver session set-up; the
// figures compare, they are not the bare start of the program. Medians of
// BENCH_START_RUNS (default 7). Nothing is asserted.
//
//   node bench/cloud_move_bench.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { defaultBinary, removeDir, startApp, tempDir } from '../e2e/lib/app.mjs';
import { signIn, waitForRows } from '../e2e/lib/dashboard.mjs';
import { waitFor } from '../e2e/lib/page.mjs';
import { signInShown } from '../e2e/lib/screens.mjs';
import { seed } from '../deploy/firebase/seed-templates.mjs';
import { project, templateSeed, uniqueEmail } from '../e2e/firebase/emulator-rest.mjs';
import { emulatorConfigText, makeLocalBoard, moveThroughDialog } from '../e2e/firebase/cloud-move-steps.mjs';

const RUNS = Number(process.env.BENCH_START_RUNS || 7);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function startToSignIn(binary, env) {
  const dataDir = tempDir('orvanti-bench-data-');
  const t0 = performance.now();
  const app = await startApp({ binary, dataDir, env, waitForRoot: false });
  try {
    await waitFor(() => signInShown(app.driver), 'the sign-in screen', 60000, 5);
    return performance.now() - t0;
  } finally {
    await app.stop();
    removeDir(dataDir);
  }
}

async function series(name, binary, env) {
  const times = [];
  for (let i = 0; i < RUNS; i++) times.push(await startToSignIn(binary, env));
  console.log(`${name.padEnd(44)} median ${median(times).toFixed(0)} ms (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)}, ${RUNS} runs)`);
}

const noChoice = tempDir('orvanti-bench-config-');
const emulators = tempDir('orvanti-bench-config-');
mkdirSync(join(emulators, 'orvanti'));
writeFileSync(join(emulators, 'orvanti', 'firebase.json'), emulatorConfigText());
try {
  console.log('start to the sign-in screen (WebDriver session included):');
  // Taking turns, so that a busy moment of the machine does not fall on one side only.
  if (process.env.BENCH_BEFORE_BINARY) await series('  embedded backend, before the cloud choice', process.env.BENCH_BEFORE_BINARY, { XDG_CONFIG_HOME: noChoice });
  await series('  embedded backend, this build', defaultBinary, { XDG_CONFIG_HOME: noChoice });
  await series('  the emulators (a configuration file)', defaultBinary, { XDG_CONFIG_HOME: emulators });

  const firestoreBase = `http://${process.env.ORVANTI_EMULATOR_FIRESTORE}`;
  await seed(templateSeed(), { firestoreBase, project: project(), authorization: 'Bearer owner' }, null);
  const dataDir = tempDir('orvanti-bench-data-');
  const config = tempDir('orvanti-bench-config-');
  mkdirSync(join(config, 'orvanti'));
  try {
    const localEmail = uniqueEmail('bench-move-local');
    // 504 shortcuts: 14 of each kind in each of the 12 rows.
    const { ids } = await makeLocalBoard(dataDir, localEmail, 'bench-pass-1', { rows: [...Array(12).keys()], perRow: 14 });
    const app = await startApp({ binary: defaultBinary, dataDir, env: { XDG_CONFIG_HOME: config } });
    try {
      await signIn(app.driver, localEmail, 'bench-pass-1');
      await waitForRows(app.driver);
      const ms = await moveThroughDialog(app.driver, {
        configText: emulatorConfigText(),
        email: uniqueEmail('bench-move'),
        password: 'bench-pass-2',
        configFile: join(config, 'orvanti', 'firebase.json'),
        timeoutMs: 600000,
      });
      console.log(`move of ${ids.length} shortcuts, the user document and ${process.env.ORVANTI_EMULATOR_STORAGE ? 'an avatar' : 'no avatar (no Storage emulator)'} into the emulators, copied and checked: ${(ms / 1000).toFixed(2)} s`);
    } finally {
      await app.stop();
    }
  } finally {
    removeDir(dataDir);
    removeDir(config);
  }
} finally {
  removeDir(noChoice);
  removeDir(emulators);
}
