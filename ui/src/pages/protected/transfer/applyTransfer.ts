// The transfer dialog's writes: an import plan and a restore plan carried
// out through the dashboard's ordinary writes, and the avatar picture read
// for a backup.
import { getBytes, ref, type Firestore } from '../../../cloud/facade';
import { cloudStorage } from '../../../cloud/client';
import { bytesToBase64 } from '../../../host';
import { drawAvatarNumber } from '../dialogs/profile';
import * as writes from '../live/writes';
import type { ImportPlan } from './importPlan';
import type { Backup } from './backup';
import type { RestorePlan } from './restorePlan';
import { runBatches, type WriteOutcome, type WriteProgress } from './runWrites';

/** Writes the import's shortcuts, then names the rows it names. */
export async function applyImport(
  db: Firestore,
  uid: string,
  plan: ImportPlan,
  onProgress: (p: WriteProgress) => void,
): Promise<WriteOutcome> {
  const list: writes.ShortcutWrite[] = plan.items.map((item) => ({ put: item.kind, id: null, shortcut: item }));
  const outcome = await runBatches(list, (batch) => writes.commitShortcuts(db, uid, batch), onProgress);
  if (outcome.error !== null || plan.renames.length === 0) return outcome;
  const categorias = Object.fromEntries(plan.renames.map((r) => [String(r.slot), r.name]));
  try {
    await writes.mergeUserFields(db, uid, { categorias });
  } catch (err) {
    return { done: outcome.done, error: err };
  }
  return outcome;
}

/**
 * Carries out a restore: the shortcuts under their fixed ids, then the
 * deletions, then the avatar and the user document, so a restore cut off
 * anywhere can be planned and run again to the same end.
 */
export async function applyRestore(
  db: Firestore,
  uid: string,
  backup: Backup,
  plan: RestorePlan,
  onProgress: (p: WriteProgress) => void,
): Promise<WriteOutcome> {
  const list: writes.ShortcutWrite[] = [
    ...plan.writes.map((s) => ({ put: s.kind, id: s.id, shortcut: s })),
    ...plan.deletes.map((d) => ({ remove: d.kind, id: d.id })),
  ];
  const outcome = await runBatches(list, (batch) => writes.commitShortcuts(db, uid, batch), onProgress);
  if (outcome.error !== null) return outcome;
  try {
    const fields: Record<string, unknown> = { ...plan.userFields };
    if (plan.uploadAvatar && backup.avatar !== null) {
      fields.avatar = await writes.uploadAvatar(uid, drawAvatarNumber(), backup.avatar.data);
    } else if (plan.clearAvatar) {
      fields.avatar = '';
    }
    if (Object.keys(fields).length > 0) await writes.mergeUserFields(db, uid, fields);
  } catch (err) {
    return { done: outcome.done, error: err };
  }
  return outcome;
}

/** The avatar picture at `path` as base64; null for an empty path. */
export async function readAvatar(path: string): Promise<string | null> {
  if (path === '') return null;
  return bytesToBase64(new Uint8Array(await getBytes(ref(cloudStorage(), path))));
}
