import { describe, expect, it } from 'vitest';
import { backupText, makeBackup, readBackup, type Backup, type BoardContent } from './backup';
import { onBoard } from './fixture';
import { planIsEmpty, planRestore, restoredId, type CurrentBoard } from './restorePlan';

const NOW = 1_800_000_000_000;

const board: BoardContent = {
  uid: 'uidAna',
  names: { nombre: 'Ana', apellido: 'Ruiz' },
  settings: { current_template: '12', lang: 'es' },
  categorias: { '0': 'Noticias mías', '3': 'Click para editar' },
  avatar: 'iVBORw0KGgo=',
  shortcuts: onBoard([
    {
      kind: 'links',
      slot: 0,
      label: 'Diario',
      url: 'https://news.example.com',
      editDate: 1700000200_123,
      addDate: 1700000100_000,
    },
    {
      kind: 'folders',
      slot: 3,
      label: 'Fotos',
      url: '/home/ana/Fotos',
      editDate: 1700000300_000,
      addDate: 1700000300_000,
    },
    {
      kind: 'archivos',
      slot: 7,
      label: 'Lista',
      url: '/home/ana/lista.txt',
      editDate: 1700000400_000,
      addDate: 1700000250_000,
    },
  ]),
};

const backup = makeBackup(board, NOW);
const text = backupText(backup);

/** The account a restore lands on, holding `shortcuts`. */
function fresh(uid: string, shortcuts: CurrentBoard['shortcuts'] = []): CurrentBoard {
  return {
    uid,
    names: { nombre: '', apellido: '' },
    categorias: {},
    settings: { current_template: '0', lang: 'en' },
    avatar: '',
    avatarData: null,
    shortcuts,
  };
}

/** The board a plan leaves behind (what applyRestore writes, done in memory). */
function applied(target: CurrentBoard, b: Backup, mode: 'add' | 'replace'): CurrentBoard {
  const plan = planRestore(b, target, mode);
  const gone = new Set(plan.deletes.map((d) => `${d.kind}/${d.id}`));
  const written = new Map(plan.writes.map((w) => [`${w.kind}/${w.id}`, w]));
  const shortcuts = [
    ...target.shortcuts.filter((s) => !gone.has(`${s.kind}/${s.id}`) && !written.has(`${s.kind}/${s.id}`)),
    ...plan.writes,
  ];
  const f = plan.userFields;
  return {
    ...target,
    names: { nombre: f.nombre ?? target.names.nombre, apellido: f.apellido ?? target.names.apellido },
    categorias: { ...target.categorias, ...f.categorias },
    settings: f.settings ?? target.settings,
    avatar: plan.uploadAvatar ? 'users/x1' : plan.clearAvatar ? '' : target.avatar,
    avatarData: plan.uploadAvatar && b.avatar ? b.avatar.data : plan.clearAvatar ? null : target.avatarData,
    shortcuts,
  };
}

describe('the backup file', () => {
  it('carries format, version, names, settings, category names, shortcuts with dates, and the avatar', () => {
    const read = readBackup(text);
    expect(read).toEqual({ ok: true, backup });
    const json = JSON.parse(text) as Backup;
    expect(json.format).toBe('orvanti-board-backup');
    expect(json.version).toBe(1);
    expect(json.shortcuts[0]).toEqual({
      id: board.shortcuts[0].id,
      kind: 'links',
      row: 0,
      label: 'Diario',
      url: 'https://news.example.com',
      edit_date: '2023-11-14T22:16:40.123Z',
      add_date: '2023-11-14T22:15:00.000Z',
    });
    expect(json.avatar).toEqual({ data: 'iVBORw0KGgo=' });
  });

  const edited = (change: (b: Record<string, unknown>) => void) => {
    const b = JSON.parse(text) as Record<string, unknown>;
    change(b);
    return JSON.stringify(b);
  };
  it.each([
    ['a file of a newer version', edited((b) => (b.version = 2)), { ok: false, reason: 'newer', version: 2 }],
    ['a file cut off half-way', text.slice(0, text.length / 2), { ok: false, reason: 'damaged' }],
    [
      'a shortcut of an unknown kind',
      edited((b) => ((b.shortcuts as { kind: string }[])[1].kind = 'notes')),
      { ok: false, reason: 'damaged' },
    ],
    [
      'a shortcut without a date',
      edited((b) => delete (b.shortcuts as { edit_date?: string }[])[0].edit_date),
      { ok: false, reason: 'damaged' },
    ],
    [
      'an id with a path in it',
      edited((b) => ((b.shortcuts as { id: string }[])[0].id = '../users/x')),
      { ok: false, reason: 'damaged' },
    ],
    [
      'a category key that is no row',
      edited((b) => ((b.categorias as Record<string, string>)['__proto__x'] = 'x')),
      { ok: false, reason: 'damaged' },
    ],
    [
      'an avatar that is not base64',
      edited((b) => (b.avatar = { data: '<svg onload=x>' })),
      { ok: false, reason: 'damaged' },
    ],
    ['a version that is not a number', edited((b) => (b.version = '1')), { ok: false, reason: 'damaged' }],
    ["another program's JSON", '{"bookmarks": []}', { ok: false, reason: 'not-backup' }],
    ['a bookmark file', '<!DOCTYPE NETSCAPE-Bookmark-file-1><DL></DL>', { ok: false, reason: 'not-backup' }],
    ['a JSON list', '[1, 2]', { ok: false, reason: 'not-backup' }],
  ])('refuses %s', (_name, input, expected) => {
    expect(readBackup(input)).toMatchObject(expected);
  });
});

describe('restoring a backup', () => {
  it('into a fresh account gives the same board, and running it again changes nothing', () => {
    for (const mode of ['add', 'replace'] as const) {
      const once = applied(fresh('uidNew'), backup, mode);
      const essence = (c: CurrentBoard) => ({
        names: c.names,
        settings: c.settings,
        categorias: c.categorias,
        avatarData: c.avatarData,
        shortcuts: c.shortcuts.map(({ kind, slot, label, url, editDate, addDate }) => ({
          kind,
          slot,
          label,
          url,
          editDate,
          addDate,
        })),
      });
      const expected = essence({ ...fresh('uidNew'), ...board, avatarData: board.avatar, avatar: '' });
      if (mode === 'add') expected.settings = fresh('uidNew').settings;
      // An add takes only names the user gave; "Click para editar" is no name of theirs.
      if (mode === 'add') expected.categorias = { '0': 'Noticias mías' };
      expect(essence(once)).toEqual(expected);
      expect(planIsEmpty(planRestore(backup, once, mode))).toBe(true);
    }
  });

  it('adds only what is missing: a shortcut with the same address in its row counts as there', () => {
    const target = fresh(
      'uidNew',
      onBoard([{ kind: 'links', slot: 0, label: 'Mine', url: 'HTTPS://news.example.com/', editDate: 5, addDate: 5 }]),
    );
    const plan = planRestore(backup, target, 'add');
    expect(plan.writes.map((w) => w.label)).toEqual(['Fotos', 'Lista']);
    expect(plan.deletes).toEqual([]);
    expect(plan.unchanged).toBe(1);
  });

  it('replacing deletes what the backup lacks and rewrites what differs', () => {
    const restored = applied(fresh(board.uid), backup, 'replace');
    const extra = onBoard([
      { kind: 'links', slot: 0, label: 'New since', url: 'https://new.example', editDate: 9, addDate: 9 },
    ]);
    const changed = { ...restored.shortcuts[0], label: 'Renamed' };
    const plan = planRestore(
      backup,
      { ...restored, shortcuts: [changed, ...restored.shortcuts.slice(1), ...extra] },
      'replace',
    );
    expect(plan.deletes).toEqual([{ kind: 'links', id: extra[0].id }]);
    expect(plan.writes.map((w) => [w.id, w.label])).toEqual([[changed.id, 'Diario']]);
  });

  it('keeps ids on the same account and derives stable, store-shaped ids on another', () => {
    expect(restoredId('abc', 'u1', 'u1')).toBe('abc');
    const other = restoredId('abc', 'u1', 'u2');
    expect(other).toMatch(/^[A-Za-z0-9]{20}$/);
    expect(restoredId('abc', 'u1', 'u2')).toBe(other);
    expect(restoredId('abd', 'u1', 'u2')).not.toBe(other);
    expect(restoredId('abc', 'u1', 'u3')).not.toBe(other);
  });
});
