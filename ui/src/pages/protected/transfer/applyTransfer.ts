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
import { runWrites, type WriteOutcome, type WriteProgress } from './runWrites';

/** Writes the import's shortcuts, then names the rows it names. */
export async function applyImport(
  db: Firestore,
  uid: string,
  plan: ImportPlan,
  onProgress: (p: WriteProgress) => void,
): Promise<WriteOutcome> {
  const tasks = plan.items.map((item) => () => writes.putShortcut(db, item.kind, null, uid, item));
  const outcome = await runWrites(tasks, onProgress);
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
  const tasks = [
    ...plan.writes.map((s) => () => writes.putShortcut(db, s.kind, s.id, uid, s)),
    ...plan.deletes.map((d) => () => writes.deleteShortcut(db, d.kind, d.id)),
  ];
  const outcome = await runWrites(tasks, onProgress);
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
