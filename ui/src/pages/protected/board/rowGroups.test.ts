import { describe, expect, it } from 'vitest';
import type { Shortcut } from '../model';
import { rowGroups, type BoardLists } from './rowGroups';

const item = (uid: string, id_folder: unknown, label = uid, url: unknown = `/p/${uid}`): Shortcut => ({
  uid,
  id_folder,
  label,
  url,
});
const uids = (lists: ReturnType<typeof rowGroups>, id: number | null) =>
  lists.get(id)?.map((group) => (group.list === '' ? '' : group.list.map((s) => s.uid)));

describe('rowGroups', () => {
  it('gives each row its own shortcuts by kind, in list order; an id as text or a slot without a number matches none', () => {
    const lists: BoardLists = {
      links: [item('L1', 1), item('L2', 0), item('L3', '1'), item('L4', 1)],
      folders: [item('F1', 0)],
      archivos: '',
    };
    const rows = rowGroups(lists, [0, 1, null, 7]);
    expect(uids(rows, 0)).toEqual([['L2'], ['F1'], '']);
    expect(uids(rows, 1)).toEqual([['L1', 'L4'], [], '']);
    expect(uids(rows, null)).toEqual([[], [], '']);
    expect(uids(rows, 7)).toEqual([[], [], '']);
    expect(rows.get(0)?.map((group) => group.className)).toEqual(['links', 'carpetas', 'archivos']);
  });

  it('a row that draws as before keeps its groups; a changed row gets new ones', () => {
    const before: BoardLists = { links: [item('L1', 0), item('L2', 1)], folders: [item('F1', 1)], archivos: [] };
    const first = rowGroups(before, [0, 1]);
    // New objects everywhere (as every delivery brings), one label changed in row 1.
    const after: BoardLists = {
      links: [item('L1', 0), item('L2', 1, 'renamed')],
      folders: [item('F1', 1)],
      archivos: [],
    };
    const second = rowGroups(after, [0, 1], first);
    expect(second.get(0)).toBe(first.get(0));
    expect(second.get(1)).not.toBe(first.get(1));
    expect(second.get(1)?.[1]).toBe(first.get(1)?.[1]);
    expect(second.get(1)?.[0].list).toEqual([item('L2', 1, 'renamed')]);
  });

  const links = (...list: Shortcut[]): BoardLists => ({ links: list, folders: [], archivos: [] });
  it.each<[string, BoardLists, BoardLists]>([
    ['a shortcut added', links(item('L1', 0)), links(item('N', 0), item('L1', 0))],
    ['a shortcut gone', links(item('L1', 0)), links()],
    ['the order changed', links(item('L1', 0), item('L2', 0)), links(item('L2', 0), item('L1', 0))],
    ['an address changed', links(item('L1', 0)), links(item('L1', 0, 'L1', '/q'))],
    ['a list gone back to not arrived', links(item('L1', 0)), { ...links(), links: '' }],
  ])('%s: the row is drawn anew', (_name, before, after) => {
    const first = rowGroups(before, [0]);
    expect(rowGroups(after, [0], first).get(0)).not.toBe(first.get(0));
  });
});
