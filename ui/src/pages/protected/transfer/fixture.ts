// A small board for the transfer tests: a template of four rows, the
// user's names for two of them, and a way to turn written shortcuts into the
// board's lists.
import type { TemplateDocument, UserDocument } from '../model';
import type { BoardShortcut } from './boardShortcuts';
import { boardRows } from './rows';

export const template: TemplateDocument = {
  folders: [
    { id: 3, img: '3.png', label_es: 'Trabajo', label_en: 'Work' },
    { id: 0, img: '0.png', label_es: 'Noticias', label_en: 'News' },
    { id: 7, img: '7.png', label_es: 'Ocio', label_en: 'Leisure' },
    { id: 11, img: '11.png', label_es: 'Viajes', label_en: 'Travel' },
  ],
};

export function user(categorias: Record<string, string> = {}, lang = 'en'): UserDocument {
  const names: Record<string, string> = {};
  for (let slot = 0; slot < 12; slot++) names[String(slot)] = categorias[String(slot)] ?? 'Click para editar';
  return { nombre: 'Ana', apellido: 'Ruiz', avatar: '', categorias: names, settings: { current_template: '0', lang } };
}

export const rowsOf = (categorias: Record<string, string> = {}, lang = 'en') =>
  boardRows(user(categorias, lang), template);

let nextId = 0;
/** Shortcuts as the board would hold them after writing `items`, each with a fresh id. */
export function onBoard(items: Omit<BoardShortcut, 'id'>[]): BoardShortcut[] {
  return items.map((item) => ({ ...item, id: `id${String(nextId++).padStart(6, '0')}` }));
}
