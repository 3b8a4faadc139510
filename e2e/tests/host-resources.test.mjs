// The entry document and everything it loads arrive from the app's own store.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from '../lib/app.mjs';
import { waitFor } from '../lib/page.mjs';

// Gathers every address the page loaded or refers to, fetches each again and
// checks what came back. Pictures are decoded and fonts loaded, so a
// truncated or mislabelled file fails too.
const AUDIT = `
const done = arguments[arguments.length - 1];
(async () => {
  await document.fonts.ready;
  const urls = new Map(); // url → kind
  const add = (u, kind) => { if (!u) return; const abs = new URL(u, location.href).href; if (!urls.has(abs)) urls.set(abs, kind); };
  for (const e of performance.getEntriesByType('resource')) add(e.name, e.initiatorType === 'img' ? 'image' : 'resource');
  for (const s of document.scripts) if (s.src) add(s.src, 'script');
  for (const l of document.querySelectorAll('link[rel~="stylesheet"], link[rel~="icon"], link[rel="manifest"]')) add(l.href, l.rel);
  for (const i of document.images) add(i.currentSrc || i.src, 'image');
  const cssUrls = (text) => [...text.matchAll(/url\\(\\s*(['"]?)([^'")]+)\\1\\s*\\)/g)].map((m) => m[2]);
  for (const sheet of document.styleSheets) {
    let rules;
    try { rules = sheet.cssRules; } catch { continue; }
    for (const rule of rules) {
      if (rule instanceof CSSFontFaceRule) {
        for (const u of cssUrls(rule.style.getPropertyValue('src'))) add(new URL(u, sheet.href || location.href).href, 'font');
      }
    }
  }
  for (const el of document.querySelectorAll('*')) {
    for (const u of cssUrls(getComputedStyle(el).backgroundImage)) if (!u.startsWith('data:')) add(u, 'image');
  }

  const results = [];
  for (const [url, kind] of urls) {
    const r = { url, kind };
    results.push(r);
    if (!url.startsWith(location.origin + '/')) { r.foreign = true; continue; }
    try {
      const res = await fetch(url);
      r.status = res.status;
      r.type = res.headers.get('content-type');
      const body = await res.arrayBuffer();
      r.bytes = body.byteLength;
      if (kind === 'image' || /\\.(png|jpe?g|gif|webp|svg|ico)(\\?|#|$)/i.test(url)) {
        const img = new Image();
        img.src = url;
        try { await img.decode(); r.width = img.naturalWidth; } catch (e) { r.decodeError = String(e); }
      }
      if (kind === 'font') {
        try { await new FontFace('e2e-probe-' + results.length, 'url(' + JSON.stringify(url) + ')').load(); r.fontLoaded = true; } catch (e) { r.fontError = String(e); }
      }
    } catch (e) {
      r.fetchError = String(e);
    }
  }
  const faces = [...document.fonts].map((f) => ({ family: f.family, status: f.status }));
  const images = [...document.images].map((i) => ({ src: i.getAttribute('src'), complete: i.complete, width: i.naturalWidth }));
  const entry = await fetch('/');
  done({
    results,
    faces,
    images,
    michroma: document.fonts.check('12px Michroma'),
    bodyFont: getComputedStyle(document.body).fontFamily,
    entry: { status: entry.status, type: entry.headers.get('content-type'), text: await entry.text() },
  });
})().catch((e) => done({ error: String(e) }));
`;

test('the entry document and every script, style, font and picture it loads arrive', async () => {
  await withApp({}, async ({ driver }) => {
    // Let the pictures of the first screen finish.
    await waitFor(
      () => driver.executeScript('return [...document.images].every((i) => i.complete) && document.images.length > 0'),
      'the pictures of the first screen',
    );
    await driver.manage().setTimeouts({ script: 30000 });
    const audit = await driver.executeAsyncScript(AUDIT);
    assert.equal(audit.error, undefined, audit.error);

    assert.equal(audit.entry.status, 200);
    assert.match(audit.entry.type, /^text\/html/);
    assert.match(audit.entry.text, /<div id="root"/);

    const kinds = new Set(audit.results.map((r) => r.kind));
    for (const kind of ['script', 'stylesheet', 'font', 'image']) assert.ok(kinds.has(kind), `no ${kind} was loaded`);

    const problems = [];
    for (const r of audit.results) {
      if (r.foreign) {
        problems.push(`${r.url}: loaded from outside the app`);
        continue;
      }
      if (r.fetchError) problems.push(`${r.url}: ${r.fetchError}`);
      else if (r.status !== 200) problems.push(`${r.url}: status ${r.status}`);
      else if (!r.type) problems.push(`${r.url}: no Content-Type`);
      else if (r.bytes === 0) problems.push(`${r.url}: empty`);
      else if (r.decodeError || r.width === 0) problems.push(`${r.url}: not a picture (${r.type}, ${r.bytes} bytes)`);
      else if (r.fontError) problems.push(`${r.url}: not a font (${r.fontError})`);
      // The store's fallback answers unknown paths with the entry document.
      else if (r.kind !== 'resource' && /^text\/html/.test(r.type)) problems.push(`${r.url}: answered with the entry document`);
    }
    for (const i of audit.images) if (!i.complete || i.width === 0) problems.push(`<img src="${i.src}"> did not load`);
    for (const f of audit.faces) if (f.status === 'error') problems.push(`font ${f.family} failed`);
    assert.deepEqual(problems, []);

    assert.ok(audit.michroma, 'Michroma is not available');
    assert.match(audit.bodyFont, /^"?Michroma"?,/);
  });
});

test('the typeface comes from its two files under /static/media, WOFF2 first', async () => {
  await withApp({}, async ({ driver }) => {
    const sources = await driver.executeScript(`
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (rule instanceof CSSFontFaceRule && /Michroma/.test(rule.style.getPropertyValue('font-family'))) {
            return [...rule.style.getPropertyValue('src').matchAll(/url\\(\\s*['"]?([^'")]+)/g)].map((m) => new URL(m[1], sheet.href || location.href).pathname);
          }
        }
      }
      return null;`);
    // The content hash in each name is the interface build's own.
    assert.equal(sources?.length, 2, `font sources: ${JSON.stringify(sources)}`);
    assert.match(sources[0], /^\/static\/media\/michroma-latin-400-normal\.[A-Za-z0-9_-]+\.woff2$/);
    assert.match(sources[1], /^\/static\/media\/michroma-all-400-normal\.[A-Za-z0-9_-]+\.woff$/);
  });
});

test('every template has a background picture for every day of the month, the 31st too', async () => {
  await withApp({}, async ({ driver }) => {
    await driver.manage().setTimeouts({ script: 60000 });
    const problems = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const problems = [];
        for (const id of ['0', '1', '2', '12', '17', '18', '28']) {
          for (let day = 1; day <= 31; day++) {
            const url = '/templates/' + id + '/images/backgrounds/' + day + '.jpg';
            const res = await fetch(url);
            const type = res.headers.get('content-type');
            if (res.status !== 200 || type !== 'image/jpeg') { problems.push(url + ': ' + res.status + ' ' + type); continue; }
            const img = new Image();
            img.src = url;
            try { await img.decode(); if (img.naturalWidth !== 2560) problems.push(url + ': ' + img.naturalWidth + ' wide'); }
            catch (e) { problems.push(url + ': ' + e); }
          }
        }
        return problems;
      })().then(done, (e) => done([String(e)]));`);
    assert.deepEqual(problems, []);
  });
});
