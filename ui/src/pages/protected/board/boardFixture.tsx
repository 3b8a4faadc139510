// Test fixture: draws the board from a small state and records the
// dashboard operations its controls call.
import { render } from '@testing-library/react';
import { vi } from 'vitest';
import { Strings } from '../../../utils/Strings';
import type { Shortcut, TemplateDocument, UserDocument } from '../model';
import Board, { type BoardProps } from './Board';

export const USER: UserDocument = {
  nombre: 'Ana',
  categorias: { '0': 'Click para editar', '1': 'Música' },
  settings: { current_template: '2', lang: 'en' },
};

export const TEMPLATE: TemplateDocument = {
  type: 0,
  folders: [
    { id: 0, img: '1.png', label_es: 'Trabajo', label_en: 'Work' },
    { id: 1, img: '2.png', label_es: 'Ocio', label_en: 'Leisure' },
  ],
};

export function shortcut(uid: string, id_folder: unknown, label: unknown = uid, url: unknown = `/x/${uid}`): Shortcut {
  return { uid, id_folder, label, url, id_user: 'u1', icon: '' };
}

export function drawBoard(overrides: Partial<BoardProps> = {}) {
  const props: BoardProps = {
    user: USER,
    template: TEMPLATE,
    links: [],
    folders: [],
    archivos: [],
    texts: Strings.en,
    openElement: vi.fn(),
    checkPaths: vi.fn((paths: string[]) => Promise.resolve(paths.map(() => true))),
    addAcceso: vi.fn(),
    changeCatToEdit: vi.fn(),
    handleEditAcceso: vi.fn(),
    handleDeleteAcceso: vi.fn(),
    ...overrides,
  };
  const view = render(<Board {...props} />);
  return { props, ...view };
}

/** The rows drawn, in document order. */
export function rows(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>('#folderList .folder'));
}

/** The clickable block of the shortcut whose label shows `text`. */
export function blockOf(text: string): HTMLElement {
  const label = Array.from(document.querySelectorAll('.accesoBlock .txtCenter')).find((p) => p.textContent === text);
  const block = label?.closest<HTMLElement>('.accesoBlock');
  if (!block) throw new Error(`no shortcut shows "${text}"`);
  return block;
}
