// The board's backup: one JSON document with everything an account's board
// is made of (docs/backup-format.md describes it). Writing is one function;
// reading checks every field, so a file that is damaged, of a newer version
// or no backup at all is refused before anything is written.
import type { KindName } from '../model';
import { KINDS, type BoardShortcut } from './boardShortcuts';

export const BACKUP_FORMAT = 'orvanti-board-backup';
export const BACKUP_VERSION = 1;

export interface BackupShortcut {
  id: string;
  kind: KindName;
  row: number;
  label: string;
  url: string;
  /** ISO 8601 with milliseconds, UTC. */
  edit_date: string;
  add_date: string;
}

export interface Backup {
  format: typeof BACKUP_FORMAT;
  version: number;
  /** When the backup was made (ISO 8601, UTC). */
  created: string;
  /** The account the board belongs to. */
  account: { uid: string };
  names: { nombre: string; apellido: string };
  settings: { current_template: string; lang: string };
  /** The category names by slot ("0" to "11"). */
  categorias: Record<string, string>;
  /** The avatar picture, base64; null when the user has none. */
  avatar: { data: string } | null;
  shortcuts: BackupShortcut[];
}

/** What a board is made of, as makeBackup takes it. */
export interface BoardContent {
  uid: string;
  names: { nombre: string; apellido: string };
  settings: { current_template: string; lang: string };
  categorias: Record<string, string>;
  /** base64 of the avatar picture; null when there is none. */
  avatar: string | null;
  shortcuts: BoardShortcut[];
}

const iso = (ms: number) => new Date(ms).toISOString();

/** The backup of `board`, made at `nowMs`; shortcuts by kind, then id, so one board gives one file. */
export function makeBackup(board: BoardContent, nowMs: number): Backup {
  const shortcuts = [...board.shortcuts]
    .sort((a, b) => KINDS.indexOf(a.kind) - KINDS.indexOf(b.kind) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
    .map((s) => ({
      id: s.id,
      kind: s.kind,
      row: s.slot,
      label: s.label,
      url: s.url,
      edit_date: iso(s.editDate),
      add_date: iso(s.addDate),
    }));
  return {
    format: BACKUP_FORMAT,
    version: BACKUP_VERSION,
    created: iso(nowMs),
    account: { uid: board.uid },
    names: { ...board.names },
    settings: { ...board.settings },
    categorias: { ...board.categorias },
    avatar: board.avatar === null ? null : { data: board.avatar },
    shortcuts,
  };
}

/** The backup as the file's text. */
export function backupText(backup: Backup): string {
  return `${JSON.stringify(backup, null, 1)}\n`;
}

/** Why a file is refused: not a backup, a newer version, or damaged (with what is wrong). */
export type BackupRefusal =
  { reason: 'not-backup' } | { reason: 'newer'; version: number } | { reason: 'damaged'; detail: string };

export type BackupReading = { ok: true; backup: Backup } | ({ ok: false } & BackupRefusal);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isDate = (v: unknown): v is string => typeof v === 'string' && !Number.isNaN(Date.parse(v));

class Damaged extends Error {}

function need(condition: boolean, detail: string): asserts condition {
  if (!condition) throw new Damaged(detail);
}

function readText(obj: Record<string, unknown>, key: string, where: string): string {
  need(typeof obj[key] === 'string', `${where}.${key} is not text`);
  return obj[key];
}

const DOC_ID = /^[A-Za-z0-9_-]{1,128}$/;

function readShortcut(v: unknown, i: number, ids: Set<string>): BackupShortcut {
  const where = `shortcuts[${i}]`;
  need(isObject(v), `${where} is not an object`);
  const id = readText(v, 'id', where);
  need(DOC_ID.test(id), `${where}.id is not a document id`);
  const kind = readText(v, 'kind', where) as KindName;
  need(KINDS.includes(kind), `${where}.kind is not links, folders or archivos`);
  need(!ids.has(`${kind}/${id}`), `${where}.id appears twice`);
  ids.add(`${kind}/${id}`);
  need(typeof v.row === 'number' && Number.isInteger(v.row) && v.row >= 0, `${where}.row is not a row number`);
  need(isDate(v.edit_date), `${where}.edit_date is not a date`);
  need(isDate(v.add_date), `${where}.add_date is not a date`);
  return {
    id,
    kind,
    row: v.row,
    label: readText(v, 'label', where),
    url: readText(v, 'url', where),
    edit_date: v.edit_date,
    add_date: v.add_date,
  };
}

/** Reads a backup file's text: the backup, or why it is refused. */
export function readBackup(text: string): BackupReading {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    // Text that starts as this format's JSON but does not parse is a damaged backup.
    if (text.includes(`"${BACKUP_FORMAT}"`))
      return { ok: false, reason: 'damaged', detail: 'the JSON text is cut off or broken' };
    return { ok: false, reason: 'not-backup' };
  }
  if (!isObject(parsed) || parsed.format !== BACKUP_FORMAT) return { ok: false, reason: 'not-backup' };
  const version = parsed.version;
  if (typeof version !== 'number' || !Number.isInteger(version) || version < 1) {
    return { ok: false, reason: 'damaged', detail: 'version is not a whole number' };
  }
  if (version > BACKUP_VERSION) return { ok: false, reason: 'newer', version };
  try {
    const p = parsed;
    need(isDate(p.created), 'created is not a date');
    need(isObject(p.account), 'account is missing');
    need(isObject(p.names), 'names is missing');
    need(isObject(p.settings), 'settings is missing');
    need(isObject(p.categorias), 'categorias is missing');
    need(Array.isArray(p.shortcuts), 'shortcuts is not a list');
    const categorias: Record<string, string> = {};
    for (const [key, value] of Object.entries(p.categorias)) {
      need(/^(0|[1-9][0-9]?)$/.test(key), `categorias has the key "${key}", which is no row`);
      need(typeof value === 'string', `categorias.${key} is not text`);
      categorias[key] = value;
    }
    let avatar: Backup['avatar'] = null;
    if (p.avatar !== null) {
      need(isObject(p.avatar) && typeof p.avatar.data === 'string', 'avatar is neither null nor a picture');
      need(/^[A-Za-z0-9+/]*={0,2}$/.test(p.avatar.data) && p.avatar.data.length % 4 === 0, 'avatar.data is not base64');
      avatar = { data: p.avatar.data };
    }
    const ids = new Set<string>();
    const backup: Backup = {
      format: BACKUP_FORMAT,
      version,
      created: p.created,
      account: { uid: readText(p.account, 'uid', 'account') },
      names: { nombre: readText(p.names, 'nombre', 'names'), apellido: readText(p.names, 'apellido', 'names') },
      settings: {
        current_template: readText(p.settings, 'current_template', 'settings'),
        lang: readText(p.settings, 'lang', 'settings'),
      },
      categorias,
      avatar,
      shortcuts: (p.shortcuts as unknown[]).map((s, i) => readShortcut(s, i, ids)),
    };
    return { ok: true, backup };
  } catch (err) {
    if (err instanceof Damaged) return { ok: false, reason: 'damaged', detail: err.message };
    throw err;
  }
}
