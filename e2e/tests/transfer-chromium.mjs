// Chromium's own import of a bookmark file, without a human: a fresh profile
// on its first run imports the file its initial preferences name. Chromium
// reads those preferences from a fixed system folder (/etc/chromium on
// Debian), so the browser runs in a mount namespace of its own in which a
// temporary folder is bound over that one; nothing of the system changes.
// The profile's Bookmarks file is then read as the imported tree.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const PREFS_DIR = '/etc/chromium';
// Microseconds between 1601-01-01 (Chromium's epoch) and 1970-01-01.
const EPOCH_DELTA_US = 11644473600000000n;

/** The chromium command, or null when it is not installed. */
function chromiumCommand() {
  const r = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
  return r.status === 0 ? r.stdout.trim() : null;
}

/** Why Chromium's import cannot run here, or null when it can. */
export function chromiumUnavailable() {
  if (chromiumCommand() === null) return 'chromium is not installed (apt-get install chromium)';
  if (!existsSync(PREFS_DIR)) return `chromium has no ${PREFS_DIR} to give its initial preferences`;
  const probe = spawnSync('unshare', ['--mount', '--map-root-user', 'true'], { encoding: 'utf8' });
  if (probe.status !== 0) return `no mount namespace for chromium: ${(probe.stderr || probe.error || '').toString().trim()}`;
  if (!process.env.DISPLAY) return 'no X display for chromium';
  return null;
}

/** A Bookmarks folder node as [name, children], a link as [title, url, added seconds]. */
function plainNode(node) {
  if (node.type === 'folder') return [node.name, node.children.map(plainNode)];
  return [node.name, node.url, Number((BigInt(node.date_added) - EPOCH_DELTA_US) / 1000000n)];
}

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

/**
 * Imports `file` into a fresh Chromium profile under `work` and answers the
 * bookmark bar's children, once a folder named `expectFolder` is in it.
 */
export async function chromiumImport(file, work, expectFolder, limitMs = 60000) {
  const prefs = join(work, 'chromium-prefs');
  const profile = join(work, 'chromium-profile');
  mkdirSync(prefs, { recursive: true });
  mkdirSync(profile, { recursive: true });
  writeFileSync(
    join(prefs, 'master_preferences'),
    JSON.stringify({
      distribution: {
        import_bookmarks: false,
        import_bookmarks_from_file: file,
        make_chrome_default_for_user: false,
        skip_first_run_ui: true,
      },
      browser: { has_seen_welcome_page: true, check_default_browser: false },
    }),
  );
  const script = `mount --bind "$1" ${PREFS_DIR} && exec "$2" --user-data-dir="$3" --no-sandbox --disable-gpu --password-store=basic --no-default-browser-check about:blank`;
  const child = spawn(
    'unshare',
    ['--mount', '--map-root-user', 'sh', '-c', script, 'sh', prefs, chromiumCommand(), profile],
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr = (stderr + d).slice(-4000);
  });
  let exited = null;
  child.on('exit', (code, signal) => {
    exited = signal ?? code;
  });
  const bookmarks = join(profile, 'Default', 'Bookmarks');
  try {
    const end = Date.now() + limitMs;
    for (;;) {
      if (existsSync(bookmarks)) {
        try {
          const bar = JSON.parse(readFileSync(bookmarks, 'utf8')).roots.bookmark_bar;
          const tree = bar.children.map(plainNode);
          if (tree.some((n) => n[0] === expectFolder)) return tree;
        } catch {
          // Written while read: look again.
        }
      }
      if (exited !== null) throw new Error(`chromium ended (${exited}) without importing:\n${stderr}`);
      if (Date.now() > end) throw new Error(`chromium did not import ${file} in ${limitMs} ms:\n${stderr}`);
      await sleep(200);
    }
  } finally {
    if (exited === null) {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // Already gone.
      }
      for (let i = 0; i < 50 && exited === null; i++) await sleep(100);
      if (exited === null) {
        try {
          process.kill(-child.pid, 'SIGKILL');
        } catch {
          // Already gone.
        }
      }
    }
  }
}
