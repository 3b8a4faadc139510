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

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const ui = join(repo, 'ui');
const ROUNDS = Number(process.env.SEARCH_BENCH_ROUNDS || 40);
const SHORTCUTS = Number(process.env.SEARCH_BENCH_SHORTCUTS || 2000);

/** A fixed pseudo-random sequence, so that every run measures the same board. */
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function boardOf(count) {
  const rnd = random(21);
  const pick = (xs) => xs[Math.floor(rnd() * xs.length)];
  const words = ['Café', 'Proyecto', 'Informe', 'Música', 'Fotos', 'Banco', 'Correo', 'Calendario', 'Docs', 'Diseño',
    'Reunión', 'Facturas', 'Viajes', 'Recetas', 'Series', 'Noticias', 'Código', 'Clientes', 'Año', 'Work', 'Home',
    'Budget', 'Travel', 'Notes', 'Wiki', 'Tickets', 'Señales', 'Árbol', 'Zoom', 'Mapa'];
  const hosts = ['example.com', 'ejemplo.es', 'intranet.local', 'docs.example.org', 'tienda.example.net'];
  const kinds = [[], [], []];
  for (let n = 0; n < count; n++) {
    const label = Array.from({ length: 1 + Math.floor(rnd() * 3) }, () => pick(words)).join(' ') + ` ${n}`;
    const kind = n % 3;
    const url = kind === 0 ? `https://${pick(hosts)}/${pick(words).toLowerCase()}/${n}`
      : `/home/ana/${pick(words)}/${pick(words)} ${n}${kind === 2 ? '.pdf' : ''}`;
    kinds[kind].push({ uid: `doc${n}`, id_folder: n % 12, label, url, id_user: 'u' });
  }
  const categorias = Object.fromEntries(Array.from({ length: 12 }, (_, id) => [String(id), `${pick(words)} ${id}`]));
  return {
    user: { categorias, settings: { current_template: '2', lang: 'es' } },
    template: { type: 0, folders: Array.from({ length: 12 }, (_, id) => ({ id, img: `${id}.png`, label_es: `Fila ${id}`, label_en: `Row ${id}` })) },
    links: kinds[0],
    folders: kinds[1],
    archivos: kinds[2],
  };
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (x) => `${x.toFixed(3)} ms`;
function summary(name, samples) {
  const s = [...samples].sort((a, b) => a - b);
  console.log(`${name}: median ${ms(quantile(s, 0.5))}, p99 ${ms(quantile(s, 0.99))}, max ${ms(s[s.length - 1])} (${s.length} samples)`);
}

function run({ search, buildSearchIndex, searchIndexCache, shortcutKey }) {
  const board = boardOf(SHORTCUTS);
  const uses = new Map();
  const rnd = random(7);
  for (let n = 0; n < 500; n++) {
    const i = Math.floor(rnd() * SHORTCUTS);
    uses.set(shortcutKey(['links', 'folders', 'archivos'][i % 3], `doc${i}`), { count: 1 + Math.floor(rnd() * 40), last: 1.7e12 + n });
  }
  const typed = ['cafe', 'informe 12', 'musica', 'xq', 'docs', 'reunion 7', 'arbol', 'example', 'fila 3', 'pdf', 'senales', 'c'];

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
