// Per-keystroke cost of the board's search on 2,000 shortcuts (12 rows, the
// three kinds), in Node: the memoised index looked up and the query ranked,
// for every prefix of a set of typed queries, with 500 use counts. Also the
// index build that a change of the lists costs once. Figures go to standard
// output; nothing is asserted. The search modules are bundled from
// ui/src/pages/protected/search with the interface's own esbuild into a
// temporary folder, removed at the end.
//
//   node bench/search_bench.mjs      (env: SEARCH_BENCH_ROUNDS=40, SEARCH_BENCH_SHORTCUTS=2000)
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { TYPED_QUERIES, boardOf, random, summary } from './search_board.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const ui = join(repo, 'ui');
const ROUNDS = Number(process.env.SEARCH_BENCH_ROUNDS || 40);
const SHORTCUTS = Number(process.env.SEARCH_BENCH_SHORTCUTS || 2000);

function run({ search, buildSearchIndex, searchIndexCache, shortcutKey }) {
  const board = boardOf(SHORTCUTS);
  const uses = new Map();
  const rnd = random(7);
  for (let n = 0; n < 500; n++) {
    const i = Math.floor(rnd() * SHORTCUTS);
    uses.set(shortcutKey(['links', 'folders', 'archivos'][i % 3], `doc${i}`), { count: 1 + Math.floor(rnd() * 40), last: 1.7e12 + n });
  }
  const typed = TYPED_QUERIES;

  const builds = [];
  for (let r = 0; r < ROUNDS; r++) {
    const fresh = { ...board, links: [...board.links] };
    const t0 = performance.now();
    buildSearchIndex(fresh);
    builds.push(performance.now() - t0);
  }

  const indexFor = searchIndexCache();
  const keystrokes = [];
  let found = 0;
  for (let r = 0; r < ROUNDS; r++) {
    for (const query of typed) {
      for (let end = 1; end <= query.length; end++) {
        const t0 = performance.now();
        const outcome = search(indexFor(board), query.slice(0, end), uses);
        keystrokes.push(performance.now() - t0);
        found += outcome.results.length;
      }
    }
  }
  console.log(`search bench: ${SHORTCUTS} shortcuts, ${typed.length} queries typed key by key, ${ROUNDS} rounds, node ${process.version}`);
  summary('per keystroke (index lookup + ranking)', keystrokes.slice(typed.join('').length)); // the first round warms up
  summary('index build (once per list change)', builds.slice(1));
  if (found === 0) console.log('search bench: no query found anything (the board is not what this bench expects)');
}

const esbuild = createRequire(join(ui, 'package.json'))('esbuild');
const out = mkdtempSync(join(tmpdir(), 'search_bench.'));
try {
  const entry = join(out, 'entry.ts');
  const file = join(out, 'search.mjs');
  await esbuild.build({
    stdin: {
      contents: [
        `export { search } from ${JSON.stringify(join(ui, 'src/pages/protected/search/rank.ts'))};`,
        `export { buildSearchIndex, searchIndexCache, shortcutKey } from ${JSON.stringify(join(ui, 'src/pages/protected/search/searchIndex.ts'))};`,
      ].join('\n'),
      resolveDir: ui,
      sourcefile: entry,
      loader: 'ts',
    },
    bundle: true,
    format: 'esm',
    platform: 'neutral',
    target: 'es2022',
    outfile: file,
    logLevel: 'error',
  });
  const { search, buildSearchIndex, searchIndexCache, shortcutKey } = await import(pathToFileURL(file).href);
  run({ search, buildSearchIndex, searchIndexCache, shortcutKey });
} finally {
  rmSync(out, { recursive: true, force: true });
}
