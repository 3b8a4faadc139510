// What restoring a backup onto a board changes: the shortcuts to write (each
// under a fixed id, so running the same restore again after an interruption
// ends the same way), the shortcuts to delete and the user document's fields.
import type { KindName } from '../model';
import { normaliseAddress } from './address';
import type { Backup } from './backup';
import type { BoardShortcut } from './boardShortcuts';
import { isOwnName } from './rows';

export type RestoreMode = 'add' | 'replace';

/** The board a restore goes onto. */
export interface CurrentBoard {
  uid: string;
  names: { nombre: string; apellido: string };
  categorias: Record<string, string>;
  settings: { current_template: string; lang: string };
  /** The avatar's stored path; the empty text when there is none. */
  avatar: string;
  /** base64 of the avatar picture when it was read; null when there is none or it could not be read. */
  avatarData: string | null;
  shortcuts: BoardShortcut[];
}

export interface RestoreShortcut {
  kind: KindName;
  id: string;
  slot: number;
  label: string;
  url: string;
  editDate: number;
  addDate: number;
}

export interface RestorePlan {
  mode: RestoreMode;
  /** Shortcuts written whole under their id: the missing ones, and in a replace those that differ. */
  writes: RestoreShortcut[];
  /** Shortcuts that go (a replace only): on the board but not in the backup. */
  deletes: { kind: KindName; id: string }[];
  /** Fields merged into the user document; empty when nothing changes. */
  userFields: {
    nombre?: string;
    apellido?: string;
    categorias?: Record<string, string>;
    settings?: Backup['settings'];
  };
  /** Whether the backup's avatar picture is uploaded and made the avatar. */
  uploadAvatar: boolean;
  /** A replace of a backup without an avatar takes the avatar away. */
  clearAvatar: boolean;
  /** Backup shortcuts already on the board as they are. */
  unchanged: number;
}

const BASE62 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

/** A 32-bit FNV-1a hash of `text` started from `seed`. */
function fnv1a(text: string, seed: number): number {
  let h = (0x811c9dc5 ^ seed) >>> 0;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
}

/**
 * The id a backed-up shortcut gets on the target account: its own id on the
 * account it came from; on another account an id made from both accounts
 * and the old id (20 characters of A-Z, a-z, 0-9, like generated ids), the
 * same on every run, since ids are unique per collection, not per account.
 */
export function restoredId(id: string, fromUid: string, toUid: string): string {
  if (fromUid === toUid) return id;
  const text = `${fromUid}\u0000${toUid}\u0000${id}`;
  let out = '';
  for (let seed = 1; out.length < 20; seed++) {
    let h = fnv1a(text, seed * 0x9e3779b9);
    for (let i = 0; i < 5 && out.length < 20; i++) {
      out += BASE62[h % 62];
      h = Math.floor(h / 62);
    }
  }
  return out;
}

const same = (a: RestoreShortcut, b: BoardShortcut) =>
  a.slot === b.slot && a.label === b.label && a.url === b.url && a.editDate === b.editDate && a.addDate === b.addDate;

/** The restore of `backup` onto `board` in `mode`. */
export function planRestore(backup: Backup, board: CurrentBoard, mode: RestoreMode): RestorePlan {
  const current = new Map(board.shortcuts.map((s) => [`${s.kind}/${s.id}`, s]));
  const addresses = new Set(board.shortcuts.map((s) => `${s.kind}/${s.slot}/${normaliseAddress(s.url)}`));
  const plan: RestorePlan = {
    mode,
    writes: [],
    deletes: [],
    userFields: {},
    uploadAvatar: false,
    clearAvatar: false,
    unchanged: 0,
  };
  const kept = new Set<string>();
  for (const s of backup.shortcuts) {
    const wanted: RestoreShortcut = {
      kind: s.kind,
      id: restoredId(s.id, backup.account.uid, board.uid),
      slot: s.row,
      label: s.label,
      url: s.url,
      editDate: Date.parse(s.edit_date),
      addDate: Date.parse(s.add_date),
    };
    const key = `${wanted.kind}/${wanted.id}`;
    kept.add(key);
    const there = current.get(key);
    if (mode === 'add') {
      if (there || addresses.has(`${wanted.kind}/${wanted.slot}/${normaliseAddress(wanted.url)}`)) plan.unchanged++;
      else plan.writes.push(wanted);
    } else if (there && same(wanted, there)) {
      plan.unchanged++;
    } else {
      plan.writes.push(wanted);
    }
  }
  if (mode === 'replace') {
    for (const s of board.shortcuts) if (!kept.has(`${s.kind}/${s.id}`)) plan.deletes.push({ kind: s.kind, id: s.id });
  }

  const categorias: Record<string, string> = {};
  for (const [slot, name] of Object.entries(backup.categorias)) {
    const now = board.categorias[slot] ?? '';
    if (mode === 'replace' ? now !== name : !isOwnName(now) && isOwnName(name)) categorias[slot] = name;
  }
  if (Object.keys(categorias).length > 0) plan.userFields.categorias = categorias;
  for (const field of ['nombre', 'apellido'] as const) {
    const now = board.names[field];
    const then = backup.names[field];
    if (now !== then && (mode === 'replace' || now.trim() === '')) plan.userFields[field] = then;
  }
  const s = backup.settings;
  if (
    mode === 'replace' &&
    (s.current_template !== board.settings.current_template || s.lang !== board.settings.lang)
  ) {
    plan.userFields.settings = { ...s };
  }
  if (backup.avatar !== null) {
    plan.uploadAvatar = mode === 'replace' ? board.avatarData !== backup.avatar.data : board.avatar === '';
  } else plan.clearAvatar = mode === 'replace' && board.avatar !== '';
  return plan;
}

/** Whether the plan changes nothing. */
export function planIsEmpty(plan: RestorePlan): boolean {
  return (
    plan.writes.length === 0 &&
    plan.deletes.length === 0 &&
    Object.keys(plan.userFields).length === 0 &&
    !plan.uploadAvatar &&
    !plan.clearAvatar
  );
}
