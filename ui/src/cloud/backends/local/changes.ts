// A query's result kept current from the backend's snapshotChanges events:
// the documents removed, and those added or changed with their index in the
// new order (docs/bridge-protocol.md). Documents that did not change keep
// their place relative to each other, and their objects.
import type { RestFields } from './values';

/** A document added or changed, at `index` of the new result. */
export interface ChangedDoc {
  index: number;
  id: string;
  fields: RestFields;
}

export interface QueryChanges {
  removed: string[];
  /** In ascending index order. */
  docs: ChangedDoc[];
  /** The new result's length. */
  size: number;
}

/** What a malformed changes event means: the kept result cannot be trusted any more. */
export class ChangesMismatch extends Error {}

function isChanges(value: unknown): value is QueryChanges {
  const c = value as QueryChanges | null;
  return (
    !!c &&
    Array.isArray(c.removed) &&
    c.removed.every((id) => typeof id === 'string') &&
    Array.isArray(c.docs) &&
    c.docs.every(
      (d) => !!d && typeof d.id === 'string' && Number.isInteger(d.index) && typeof d.fields === 'object' && !!d.fields,
    ) &&
    Number.isInteger(c.size)
  );
}

/**
 * The result after `changes`, as a new array: `held` without the removed
 * and changed documents, in their order, with each changed one made by
 * `make` and put at its index. `held` itself is left as it was. Throws
 * ChangesMismatch when the event does not fit `held`.
 */
export function applyChanges<D extends { readonly id: string }>(
  held: readonly D[],
  changes: unknown,
  make: (doc: ChangedDoc) => D,
): D[] {
  if (!isChanges(changes)) throw new ChangesMismatch('The changes of a query result are malformed');
  const removed = new Set(changes.removed);
  const changed = new Set(changes.docs.map((d) => d.id));
  const out: D[] = [];
  let found = 0;
  for (const d of held) {
    if (removed.has(d.id)) found++;
    else if (!changed.has(d.id)) out.push(d);
  }
  if (found !== removed.size) throw new ChangesMismatch('The changes remove documents the result does not hold');
  let last = -1;
  for (const d of changes.docs) {
    if (d.index <= last || d.index > out.length)
      throw new ChangesMismatch(`A changed document's index ${d.index} does not fit the result`);
    last = d.index;
    out.splice(d.index, 0, make(d));
  }
  if (out.length !== changes.size)
    throw new ChangesMismatch(`The result has ${out.length} documents after the changes, not ${changes.size}`);
  return out;
}
