// Timings of the category name dialog and the settings dialog on the real
// program over the embedded backend (run by scripts/bench.d/50-settings-dialogs under
// an Xvfb display of its own; figures are printed, never checked):
//  - opening each dialog to fully drawn (the click to the frame after the
//    dialog shows), median of RUNS;
//  - a 5 MB avatar: the chooser's answer to the preview drawn, and the
//    profile save to the top bar drawing the new picture, each split into
//    its steps; next to readFileBytes of the same file alone.
//
// The page's clock is read by a small probe installed after sign-in: it
// notes every host call and reply of the bridge (method and time only).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { randomBytes } from 'node:crypto';
import { withApp, tempDir, removeDir } from '../e2e/lib/app.mjs';
import { byId, waitFor } from '../e2e/lib/page.mjs';
import { fill, waitForSignedIn } from '../e2e/lib/screens.mjs';
import { harnessRequests } from '../e2e/lib/localBackend.mjs';
import { chooseInHome } from '../e2e/lib/chooser.mjs';

const RUNS = Number(process.env.DIALOGS_BENCH_RUNS || 20);
const AVATAR_RUNS = Number(process.env.DIALOGS_BENCH_AVATAR_RUNS || 5);
// DIALOGS_BENCH_NO_BACKDROP=1 hides the dialogs' backdrop (a diagnosis of the opening's painting).
const EMAIL = 'bench.dialogs@example.com';
const PASSWORD = 'bench-dialogs-1';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (x) => `${x.toFixed(1)} ms`;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** A PNG of random pixels (incompressible), `side` × `side` RGB: about 3·side² bytes. */
function noisePng(side) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(side, 0);
  ihdr.writeUInt32BE(side, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  const rows = [];
  for (let y = 0; y < side; y++) rows.push(Buffer.from([0]), randomBytes(side * 3));
  const idat = deflateSync(Buffer.concat(rows), { level: 0 });
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, chunk('IHDR', ihdr), chunk('IDAT', idat), chunk('IEND', Buffer.alloc(0))]);
}

// Notes the time of each bridge call and reply (by method) and of host events.
const PROBE = `
  if (!window.__probe) {
    const probe = (window.__probe = { methods: new Map(), marks: [] });
    const idOf = (detail) => {
      const m = /"id":(\\d+)/.exec(detail.slice(0, 200)) || /"id":(\\d+)/.exec(detail.slice(-200));
      return m ? Number(m[1]) : null;
    };
    window.addEventListener('orvanti-host-call', (e) => {
      const d = e.detail;
      const m = /"method":"([^"]+)"/.exec(d.length < 4096 ? d : d.slice(0, 400));
      const id = idOf(d);
      probe.methods.set(id, m ? m[1] : '?');
      probe.marks.push({ t: performance.now(), what: 'call ' + (m ? m[1] : '?') });
    }, true);
    window.addEventListener('orvanti-host-reply', (e) => {
      probe.marks.push({ t: performance.now(), what: 'reply ' + probe.methods.get(idOf(e.detail)), size: e.detail.length });
    }, true);
    window.addEventListener('orvanti-host-event', (e) => {
      probe.marks.push({ t: performance.now(), what: 'event', size: e.detail.length });
    }, true);
  }
  if (!window.__probe.traced) {
    // Where a large picture's time goes: the end of each costly step the page takes.
    const probe = window.__probe;
    probe.traced = true;
    const wrap = (owner, name, label) => {
      const original = owner[name];
      owner[name] = function (...args) {
        const t = performance.now();
        const out = original.apply(this, args);
        if (performance.now() - t >= 1) probe.marks.push({ t: performance.now(), what: label });
        return out;
      };
    };
    wrap(JSON, 'parse', 'JSON.parse returned');
    if (Uint8Array.fromBase64) wrap(Uint8Array, 'fromBase64', 'Uint8Array.fromBase64 returned');
    if (Uint8Array.prototype.toBase64) wrap(Uint8Array.prototype, 'toBase64', 'toBase64 returned');
    const src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
    Object.defineProperty(HTMLImageElement.prototype, 'src', {
      ...src,
      set(value) {
        const t = performance.now();
        src.set.call(this, value);
        if (String(value).length > 100000 || performance.now() - t >= 1) {
          probe.marks.push({ t: performance.now(), what: 'img.src setter returned' });
        }
      },
    });
  }
  window.__probe.marks.length = 0;
`;

// Clicks `clickId` and times: the click to the dialog `id` shown (the
// handlers' and Bootstrap's work), to the next frame's start, and to the task
// after that frame (its painting done).
const OPEN_TIMING = `
  const [id, clickId, done] = arguments;
  const dialog = document.getElementById(id);
  const isShown = () => dialog.classList.contains('show') && getComputedStyle(dialog).display === 'block';
  const t0 = performance.now();
  document.getElementById(clickId).click();
  const settle = () => {
    const shown = performance.now() - t0;
    requestAnimationFrame(() => {
      const frame = performance.now() - t0;
      setTimeout(() => done({ shown, frame, drawn: performance.now() - t0 }), 0);
    });
  };
  if (isShown()) settle();
  else {
    const seen = new MutationObserver(() => { if (isShown()) { seen.disconnect(); settle(); } });
    seen.observe(dialog, { attributes: true });
  }
`;

/** Presses the hidden close button of a shown dialog and waits until it has gone. */
async function closeDialog(driver, dialogId, closeId) {
  await driver.executeScript('document.getElementById(arguments[0]).click()', closeId);
  await waitFor(
    () =>
      driver.executeScript(
        'return !document.getElementById(arguments[0]).classList.contains("show") && !document.querySelector(".modal-backdrop")',
        dialogId,
      ),
    `${dialogId} closed`,
  );
}

async function openings(driver) {
  const out = {};
  // The category dialog opens from a pencil (shown on hover; a click works regardless).
  await driver.executeScript("document.querySelector('#folderList .folder .folderEdit').id = 'benchPencil'");
  // The settings dialog opens from the top bar's Settings entry.
  await driver.executeScript(
    "document.querySelector('.dropdown-menu a[data-bs-target=\"#settingsModal\"]').id = 'benchSettingsEntry'",
  );
  for (const [dialog, opener, close] of [
    ['editCatModal', 'benchPencil', 'formEditCatCloseBtn'],
    ['settingsModal', 'benchSettingsEntry', 'settingsModalCloseBtn'],
  ]) {
    const times = [];
    for (let i = 0; i < RUNS + 2; i++) {
      const t = await driver.executeAsyncScript(OPEN_TIMING, dialog, opener);
      if (i >= 2) times.push(t); // the first openings warm up
      await closeDialog(driver, dialog, close);
    }
    out[dialog] = times;
  }
  // The same frame with nothing changed: what a frame costs the page without the dialog's drawing.
  const idle = [];
  for (let i = 0; i < RUNS; i++) {
    idle.push(
      await driver.executeAsyncScript(`
        const done = arguments[0];
        requestAnimationFrame(() => { const t = performance.now(); setTimeout(() => done(performance.now() - t), 0); });`),
    );
  }
  out.idle = idle;
  // A frame after the body alone takes Bootstrap's open-dialog look (class and inline style, as a dialog's show does).
  const body = [];
  for (let i = 0; i < RUNS; i++) {
    body.push(
      await driver.executeAsyncScript(`
        const done = arguments[0];
        const t0 = performance.now();
        document.body.classList.add('modal-open');
        document.body.style.overflow = 'hidden';
        requestAnimationFrame(() => setTimeout(() => {
          const t = performance.now() - t0;
          document.body.classList.remove('modal-open');
          document.body.style.overflow = '';
          requestAnimationFrame(() => setTimeout(() => done(t), 0));
        }, 0));`),
    );
  }
  out.body = body;
  return out;
}

/** Presses the avatar pencil and picks `name` in the home folder with the real GTK chooser. */
async function chooseInChooser(driver, name) {
  await driver.executeScript('window.__probe.marks.length = 0; document.getElementById("avatarEditBtn").click()');
  await chooseInHome(name, { delayMs: 30 });
}

// Watches the image `id` take a new src, load, decode and draw; the marks end
// up in window.__drawn (a script of its own, so the driver stays free meanwhile).
const IMAGE_DRAWN = `
  const [id, oldSrc] = arguments;
  window.__drawn = null;
  const done = (marks) => { window.__drawn = marks; };
  const img = document.getElementById(id);
  const marks = window.__probe.marks;
  const finish = () => {
    marks.push({ t: performance.now(), what: 'src set' });
    const loaded = () => {
      marks.push({ t: performance.now(), what: 'loaded' });
      img.decode().catch(() => {}).then(() => {
        marks.push({ t: performance.now(), what: 'decoded' });
        requestAnimationFrame(() => setTimeout(() => {
          marks.push({ t: performance.now(), what: 'drawn' });
          done(marks.map((m) => ({ t: m.t, what: m.what, size: m.size || 0 })));
        }, 0));
      });
    };
    if (img.complete && img.naturalWidth > 0) loaded(); else img.addEventListener('load', loaded, { once: true });
  };
  if (img.getAttribute('src') !== oldSrc) finish();
  else {
    const seen = new MutationObserver(() => { if (img.getAttribute('src') !== oldSrc) { seen.disconnect(); finish(); } });
    seen.observe(img, { attributes: true, attributeFilter: ['src'] });
  }
`;

const drawnMarks = (driver) =>
  waitFor(() => driver.executeScript('return window.__drawn'), 'the picture drawn', 30000, 20);

/** The marks from the one named `from` on, as times from it; a repeated name gets its count. */
function steps(marks, from) {
  const start = marks.findIndex((m) => m.what === from);
  const kept = marks.slice(Math.max(0, start));
  const seen = new Map();
  return kept.map((m) => {
    const n = (seen.get(m.what) || 0) + 1;
    seen.set(m.what, n);
    return { what: n > 1 ? `${m.what} #${n}` : m.what, at: m.t - kept[0].t };
  });
}

/** Median time of each mark over the runs, in the order of those medians. */
function summarize(runs) {
  return runs[0]
    .map(({ what }) => ({
      what,
      at: median(runs.map((r) => r.find((s) => s.what === what)?.at).filter((x) => x !== undefined)),
    }))
    .sort((a, b) => a.at - b.at);
}

function printSteps(title, runs) {
  console.log(`  ${title} (median of ${runs.length}): ${ms(median(runs.map((r) => r[r.length - 1].at)))}`);
  let prev = 0;
  for (const { what, at } of summarize(runs)) {
    console.log(`      ${what.padEnd(32)} at ${ms(at).padStart(10)}   (+${ms(at - prev)})`);
    prev = at;
  }
}

async function avatar(driver, home, file) {
  const toPreview = [];
  const toTopBar = [];
  for (let i = 0; i < AVATAR_RUNS; i++) {
    await driver.executeScript('document.querySelector(\'.dropdown-menu a[data-bs-target="#settingsModal"]\').click()');
    await waitFor(
      () => driver.executeScript("return document.getElementById('settingsModal').classList.contains('show')"),
      'settings',
    );
    const oldPreview = await driver.executeScript(
      "return document.getElementById('avatarSettings').getAttribute('src')",
    );
    await driver.executeScript(IMAGE_DRAWN, 'avatarSettings', oldPreview);
    await chooseInChooser(driver, file);
    toPreview.push(steps(await drawnMarks(driver), 'reply showOpenDialog'));

    const oldTop = await driver.executeScript("return document.getElementById('avatarTopbar').getAttribute('src')");
    await driver.executeScript(IMAGE_DRAWN, 'avatarTopbar', oldTop);
    // A number of its own for each run's upload, so each one makes a new object and address.
    await driver.executeScript(
      `const random = Math.random;
       Math.random = () => { Math.random = random; return (arguments[0] + 0.5) / 100; };
       window.__probe.marks.length = 0;
       window.__probe.marks.push({ t: performance.now(), what: 'save pressed' });
       document.getElementById('updateProfileBtn').click();`,
      i,
    );
    toTopBar.push(steps(await drawnMarks(driver), 'save pressed'));
    await waitFor(
      () => driver.executeScript("return !document.getElementById('settingsModal').classList.contains('show')"),
      'closed',
    );
  }
  const alone = await driver.executeAsyncScript(
    `
    const [path, times, done] = arguments;
    const one = () => new Promise((resolve) => {
      const id = 7e8 + Math.floor(Math.random() * 1e8);
      const t0 = performance.now();
      const onReply = (e) => {
        if (!e.detail.startsWith('{"id":' + id) && JSON.parse(e.detail).id !== id) return;
        document.removeEventListener('orvanti-host-reply', onReply);
        const t1 = performance.now();
        const r = JSON.parse(e.detail);
        const t2 = performance.now();
        const bytes = Uint8Array.fromBase64 ? Uint8Array.fromBase64(r.value.base64) : Uint8Array.from(atob(r.value.base64), (c) => c.charCodeAt(0));
        resolve({ reply: t1 - t0, parse: t2 - t1, decode: performance.now() - t2, total: performance.now() - t0, n: bytes.length });
      };
      document.addEventListener('orvanti-host-reply', onReply);
      document.dispatchEvent(new CustomEvent('orvanti-host-call', { detail: JSON.stringify({ id, method: 'readFileBytes', args: { path } }), cancelable: true }));
    });
    (async () => { const out = []; for (let i = 0; i < times; i++) out.push(await one()); done(out); })();
    `,
    join(home, file),
    AVATAR_RUNS,
  );
  // The page's own steps of a preview, one by one on the same content.
  const parts = await driver.executeAsyncScript(
    `
    const [path, done] = arguments;
    const id = 6e8 + Math.floor(Math.random() * 1e8);
    const onReply = (e) => {
      if (!e.detail.startsWith('{"id":' + id) && JSON.parse(e.detail).id !== id) return;
      document.removeEventListener('orvanti-host-reply', onReply);
      const out = {};
      let t = performance.now();
      const step = (name) => { const now = performance.now(); out[name] = now - t; t = now; };
      const reply = JSON.parse(e.detail); step('JSON.parse of the reply');
      const bytes = Uint8Array.fromBase64(reply.value.base64); step('base64 to bytes');
      const text = bytes.toBase64 ? bytes.toBase64() : ''; step('bytes to base64');
      const img = new Image(); img.style.width = '10vh'; document.body.appendChild(img);
      t = performance.now();
      img.src = 'data:image/png;base64, ' + text; step('setting the data address as src');
      img.addEventListener('load', () => { step('its load'); img.remove(); done(out); }, { once: true });
    };
    document.addEventListener('orvanti-host-reply', onReply);
    document.dispatchEvent(new CustomEvent('orvanti-host-call', { detail: JSON.stringify({ id, method: 'readFileBytes', args: { path } }), cancelable: true }));
    `,
    join(home, file),
  );
  return { toPreview, toTopBar, alone, parts };
}

async function main() {
  const dataDir = tempDir('orvanti-bench-');
  const home = tempDir('orvanti-bench-home-');
  try {
    const dataHome = join(home, '.local', 'share');
    mkdirSync(dataHome, { recursive: true });
    const png = noisePng(1292); // 5.0 MB
    writeFileSync(join(home, 'big.png'), png);
    const [made] = await harnessRequests(dataDir, [
      { method: 'auth.createUser', args: { email: EMAIL, password: PASSWORD } },
    ]);
    if (!made?.ok) throw new Error(`could not create the account: ${made?.error?.code}`);
    const str = (v) => ({ stringValue: v });
    const map = (o) => ({
      mapValue: {
        fields: Object.fromEntries(Object.entries(o).map(([k, v]) => [k, str(v)])),
      },
    });
    const names = Object.fromEntries(Array.from({ length: 12 }, (_, k) => [String(k), `Name ${k}`]));
    const fields = {
      nombre: str('Ana'),
      apellido: str('Ruiz'),
      avatar: str(''),
      categorias: map(names),
      settings: map({ current_template: '0', lang: 'en' }),
    };
    const [set] = await harnessRequests(dataDir, [
      {
        method: 'store.set',
        token: made.value.refreshToken,
        args: { path: `users/${made.value.uid}`, fields },
      },
    ]);
    if (!set?.ok) throw new Error(`could not write the user document: ${set?.error?.code}`);
    await withApp({ dataDir, env: { HOME: home, XDG_DATA_HOME: dataHome } }, async (app) => {
      const { driver } = app;
      await fill(driver, 'inputEmail', EMAIL);
      await fill(driver, 'inputPassword', PASSWORD);
      await (await byId(driver, 'btnSubmit')).click();
      await waitForSignedIn(driver);
      await waitFor(
        () =>
          driver.executeScript(
            "return document.querySelectorAll('#folderList .folder').length === 12 && document.getElementById('formControlSettingsTemplate')?.options.length > 0",
          ),
        'the board and the template list',
        15000,
      );
      await driver.executeScript(PROBE);
      const engine = await driver.executeScript(
        'return typeof Uint8Array.fromBase64 === "function" ? "native" : "atob"',
      );

      if (process.env.DIALOGS_BENCH_NO_BACKDROP) {
        // Diagnosis: the same openings without the full-window backdrop.
        await driver.executeScript(
          "const s = document.createElement('style'); s.textContent = '.modal-backdrop{display:none!important}'; document.head.appendChild(s);",
        );
      }
      const open = await openings(driver);
      console.log(`Opening a dialog to fully drawn (the click to the task after the next frame; median of ${RUNS}):`);
      const { idle, body, ...dialogs } = open;
      for (const [dialog, runs] of Object.entries(dialogs)) {
        const of = (k) => runs.map((r) => r[k]);
        const drawn = of('drawn');
        console.log(
          `  ${dialog.padEnd(14)} drawn ${ms(median(drawn))} (min ${ms(Math.min(...drawn))}, max ${ms(Math.max(...drawn))}); ` +
            `shown after ${ms(median(of('shown')))}, next frame at ${ms(median(of('frame')))}`,
        );
      }
      console.log(`  a frame with nothing changed: its start to the task after it ${ms(median(idle))}`);
      console.log(
        `  the body alone taking the open-dialog look, to the task after the next frame: ${ms(median(body))}`,
      );

      const { toPreview, toTopBar, alone, parts } = await avatar(driver, home, 'big.png');
      console.log(
        `\nAvatar of ${(png.length / 1e6).toFixed(2)} MB (${png.length} bytes), embedded backend; base64 decoding in the page: ${engine}`,
      );
      printSteps('chooser answer to preview drawn', toPreview);
      printSteps('profile save to the top bar drawing the new picture', toTopBar);
      const pick = (k) => ms(median(alone.map((a) => a[k])));
      console.log(`  readFileBytes of the same file alone (median of ${alone.length}): ${pick('total')}`);
      console.log(
        `      host read + reply arrival ${pick('reply')}, JSON.parse of the reply ${pick('parse')}, base64 to bytes ${pick('decode')}`,
      );
      console.log("  the preview's page-side steps alone, once:");
      for (const [what, t] of Object.entries(parts)) console.log(`      ${what.padEnd(34)} ${ms(t)}`);
    });
  } finally {
    removeDir(dataDir);
    removeDir(home);
  }
}

main().catch((err) => {
  console.error('dialogs bench:', err.message);
  process.exit(1);
});
