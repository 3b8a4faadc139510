// The board the search benchmarks measure: 2,000 (or `count`) shortcuts of
// the three kinds on 12 rows, Spanish and English words with accents, made
// from a fixed pseudo-random sequence so that every run measures the same
// board; the queries they type key by key; and the figures' summary line.

/** Queries typed key by key: accents left out, words, a row name, one that finds nothing, one letter. */
export const TYPED_QUERIES = ['cafe', 'informe 12', 'musica', 'xq', 'docs', 'reunion 7', 'arbol', 'example', 'fila 3', 'pdf', 'senales', 'c'];

/** A fixed pseudo-random sequence, so that every run measures the same board. */
export function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

export function boardOf(count) {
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

export const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (x) => `${x.toFixed(3)} ms`;
export function summary(name, samples) {
  const s = [...samples].sort((a, b) => a - b);
  console.log(`${name}: median ${ms(quantile(s, 0.5))}, p99 ${ms(quantile(s, 0.99))}, max ${ms(s[s.length - 1])} (${s.length} samples)`);
}
