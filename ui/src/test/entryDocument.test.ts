// Builds the interface once and checks the entry document and the style
// sheets it links: the order of the head, the scripts at the end of the body,
// Bootstrap before the program's own rules, and the typeface's font-face.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
let outDir = '';
let entry: Document;

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

function read(path: string): string {
  return readFileSync(join(outDir, path), 'utf8');
}

beforeAll(() => {
  outDir = mkdtempSync(join(tmpdir(), 'orvanti-ui-build-'));
  // In a process of its own: the bundler does not run inside the test's DOM.
  execFileSync(
    process.execPath,
    [join(uiDir, 'node_modules/vite/bin/vite.js'), 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error'],
    {
      cwd: uiDir,
      stdio: ['ignore', 'ignore', 'inherit'],
    },
  );
  entry = parse(read('index.html'));
}, 120_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

function describeElement(element: Element): string {
  const attrs = ['charset', 'rel', 'name', 'http-equiv', 'id']
    .filter((a) => element.hasAttribute(a))
    .map((a) => `${a}=${element.getAttribute(a)}`);
  return [element.tagName.toLowerCase(), ...attrs].join(' ');
}

describe('the entry document', () => {
  it('is an English HTML5 document whose head holds its elements in the fixed order', () => {
    expect(read('index.html').startsWith('<!doctype html>')).toBe(true);
    expect(entry.documentElement.lang).toBe('en');
    expect([...entry.head.children].map(describeElement)).toEqual([
      'meta charset=utf-8',
      'link rel=icon',
      'meta name=viewport',
      'meta name=theme-color',
      'meta name=description',
      'link rel=apple-touch-icon',
      'link rel=manifest',
      'title',
      'link rel=stylesheet',
      'link rel=stylesheet',
      'meta http-equiv=Content-Security-Policy',
    ]);
    const attr = (selector: string, name: string) => entry.head.querySelector(selector)?.getAttribute(name);
    expect(attr('link[rel=icon]', 'href')).toBe('/favicon.ico');
    expect(attr('meta[name=viewport]', 'content')).toBe('width=device-width,initial-scale=1');
    expect(attr('meta[name=theme-color]', 'content')).toBe('#000000');
    expect(attr('link[rel=apple-touch-icon]', 'href')).toBe('/logo192.png');
    expect(attr('link[rel=manifest]', 'href')).toBe('/manifest.json');
    const policy = attr('meta[http-equiv=Content-Security-Policy]', 'content');
    expect(policy).toBe(
      parse(readFileSync(join(uiDir, 'index.html'), 'utf8'))
        .querySelector('meta[http-equiv=Content-Security-Policy]')
        ?.getAttribute('content'),
    );
  });

  it('holds the notice, the root element and then the scripts, libraries first', () => {
    const body = [...entry.body.children];
    expect(body.slice(0, 2).map(describeElement)).toEqual(['noscript', 'div id=root']);
    const scripts = body.slice(2) as HTMLScriptElement[];
    expect(scripts.map((s) => s.tagName)).toEqual(['SCRIPT', 'SCRIPT']);
    const sources = scripts.map((s) => s.getAttribute('src') ?? '');
    expect(sources[0]).toMatch(/^\/static\/js\/vendor\.[\w-]+\.js$/);
    expect(sources[1]).toMatch(/^\/static\/js\/main\.[\w-]+\.js$/);
    for (const src of sources) expect(existsSync(join(outDir, src))).toBe(true);
  });

  it('links Bootstrap 5.1.3 with the typeface first and the program’s own rules after', () => {
    const [vendorHref, mainHref] = [...entry.head.querySelectorAll('link[rel=stylesheet]')].map(
      (l) => l.getAttribute('href') ?? '',
    );
    const vendor = read(vendorHref);
    const main = read(mainHref);
    const bootstrap = JSON.parse(readFileSync(join(uiDir, 'node_modules/bootstrap/package.json'), 'utf8')) as {
      version: string;
    };
    expect(bootstrap.version).toBe('5.1.3');
    expect(vendor).toContain(':root{--bs-blue:#0d6efd');
    expect(vendor).toContain('.btn-primary{');
    expect(main).not.toContain('--bs-blue');
    expect(main).toContain('a{color:#2e91d2!important}');
    expect(main).toMatch(/\.btn-primary\{background-color:#2e91d2!important;border-color:#2e91d2!important\}/);
    expect(main).toMatch(/html,body\{[^}]*font-size:1\.2vh/);
    expect(main).toMatch(/html,body\{[^}]*font-family:Michroma,Arial,Helvetica,sans-serif/);
    expect(main).toContain('#logo{max-height:3vh}');
    expect(main).toMatch(/#content\{height:99vh;/);

    // The typeface, and the icon font of the board's pictograms.
    const faces = vendor.match(/@font-face\{[^}]*\}/g) ?? [];
    const michroma = faces.filter((f) => f.includes('font-family:Michroma'));
    expect(michroma).toHaveLength(1);
    expect(faces.filter((f) => !michroma.includes(f)).map((f) => /font-family:([^;]+)/.exec(f)?.[1])).toEqual([
      'bootstrap-icons',
    ]);
    const face = michroma[0] ?? '';
    expect(face).toContain('font-family:Michroma');
    expect(face).toContain('font-weight:400');
    expect(face).toContain('font-style:normal');
    expect(face).toContain('font-display:swap');
    expect(face).toContain(
      'unicode-range:U+00??,U+0131,U+0152-0153,U+02bb-02bc,U+02c6,U+02da,U+02dc,U+2000-206f,U+2074,U+20ac,U+2122,U+2191,U+2193,U+2212,U+2215,U+feff,U+fffd',
    );
    const sources = [...face.matchAll(/url\(([^)]+)\) format\("(\w+)"\)/g)].map((m) => [m[1], m[2]]);
    expect(sources.map((s) => s[1])).toEqual(['woff2', 'woff']);
    expect(sources[0][0]).toMatch(/^\/static\/media\/michroma-latin-400-normal\.[\w-]+\.woff2$/);
    expect(sources[1][0]).toMatch(/^\/static\/media\/michroma-all-400-normal\.[\w-]+\.woff$/);
    for (const [url] of sources) expect(existsSync(join(outDir, url))).toBe(true);
  });
});
