// The real dashboard drawn on the fake cloud facade, for tests that work it as
// a user would: an English user document, a template of two rows and the
// shortcut lists a test gives. The test file mocks the cloud facade with
// test/fakeFacade.
import { act, render } from '@testing-library/react';
import Secret from '../pages/protected/Secret';
import * as fake from './fakeFacade';

const uid = fake.fakeUser.uid;

/** The live query the dashboard makes for one kind of shortcut. */
export const listOf = (kind: string) => `${kind} where id_user == "${uid}" orderBy edit_date desc`;

/** Two rows: "Work" (id 0) and "Leisure" (id 7). */
export const TWO_ROWS = {
  type: 0,
  folders: [
    { id: 0, img: '1.png', label_en: 'Work' },
    { id: 7, img: '2.png', label_en: 'Leisure' },
  ],
};

/** Shortcut lists by kind: [id, stored fields]. */
export type ShortcutLists = Record<string, [string, Record<string, unknown>][]>;

/** Draws the dashboard and answers its reads: the user document, the template, then the lists. */
export async function openDashboard(
  shortcuts: ShortcutLists,
  template: Record<string, unknown> = TWO_ROWS,
): Promise<void> {
  render(<Secret />);
  act(() =>
    fake.emitDoc(`users/${uid}`, { nombre: 'Ana', categorias: {}, settings: { current_template: '0', lang: 'en' } }),
  );
  fake.reads[0]?.resolve(template);
  await act(async () => {});
  act(() => {
    for (const kind of ['links', 'folders', 'archivos']) fake.emitQuery(listOf(kind), shortcuts[kind] ?? []);
  });
}
