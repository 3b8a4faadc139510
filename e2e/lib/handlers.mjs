// A default-handler registry of its own for the app: a recorder application
// registered for web addresses and folders in a test XDG_DATA_HOME. The
// recorder appends each argument it is started with to a file, so a test sees
// exactly what the system's open facility was handed, and a line of the
// environment it was started with to another.
import { mkdirSync, writeFileSync, readFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';

const DESKTOP_ID = 'orvanti-e2e-recorder.desktop';
const TYPES = ['x-scheme-handler/https', 'x-scheme-handler/http', 'inode/directory', 'text/plain'];

/**
 * Lays the registry out under `root` and answers {env, received(),
 * environments()}: pass `env` to startApp; received() gives the lines the
 * recorder got so far; environments() one line per start, its GDK_GL as
 * "GDK_GL=<value>" or "GDK_GL unset".
 */
export function recorderRegistry(root) {
  const data = join(root, 'data');
  const config = join(root, 'config');
  const apps = join(data, 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(config, { recursive: true });
  const receivedFile = join(root, 'received');
  const envFile = join(root, 'received-env');
  const recorder = join(root, 'recorder.sh');
  writeFileSync(
    recorder,
    `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${receivedFile}'; done\n` +
      `if [ "\${GDK_GL+set}" = set ]; then printf 'GDK_GL=%s\\n' "$GDK_GL"; else echo 'GDK_GL unset'; fi >> '${envFile}'\n`,
  );
  chmodSync(recorder, 0o755);
  writeFileSync(
    join(apps, DESKTOP_ID),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=${TYPES.join(';')};\nNoDisplay=true\n`,
  );
  const defaults = `[Default Applications]\n${TYPES.map((t) => `${t}=${DESKTOP_ID}`).join('\n')}\n`;
  writeFileSync(join(apps, 'mimeapps.list'), defaults);
  writeFileSync(join(config, 'mimeapps.list'), defaults);
  return {
    env: {
      XDG_DATA_HOME: data,
      XDG_CONFIG_HOME: config,
      XDG_CURRENT_DESKTOP: '',
    },
    received() {
      return linesOf(receivedFile);
    },
    environments() {
      return linesOf(envFile);
    },
  };
}

function linesOf(file) {
  try {
    return readFileSync(file, 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}
