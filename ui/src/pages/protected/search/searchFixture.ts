// A small board for the search's tests: two rows, shortcuts of all three
// kinds, and shortcuts the board does not draw.
import type { Shortcut } from '../model';
import type { SearchBoard } from './searchIndex';

export function shortcut(uid: string, row: unknown, label: unknown, url: unknown): Shortcut {
  return { uid, id_folder: row, label, url, id_user: 'u1' };
}

export const BOARD: SearchBoard = {
  user: { categorias: { '0': 'Proyectos', '1': 'Musica y cine' }, settings: { current_template: '2', lang: 'en' } },
  template: {
    type: 0,
    folders: [
      { id: 0, img: 'a.png', label_es: 'Trabajo', label_en: 'Work' },
      { id: 1, img: 'b.png', label_es: 'Ocio', label_en: 'Leisure' },
    ],
  },
  links: [
    shortcut('l1', 1, 'Café', 'https://cafe.example/'),
    shortcut('l2', 1, 'Cafetería Luna', 'https://luna.example/'),
    shortcut('l3', 1, 'Mi café favorito', 'https://fav.example/'),
    shortcut('l4', 0, 'Carta Fiel', 'https://carta.example/'),
    shortcut('l5', 0, 'Docs work', 'https://docs.example/w'),
    shortcut('l6', 0, 'Docs home', 'https://docs.example/h'),
    shortcut('l7', '1', 'Café text slot', 'https://x.example/'),
    shortcut('l8', 9, 'Café no row', 'https://y.example/'),
  ],
  folders: [
    shortcut('f1', 0, 'Recetas', '/home/ana/Cafeteras'),
    shortcut('f2', 1, 'Series', '/home/ana/Vídeos/series'),
    shortcut('f3', 1, 'Café without path', 42),
  ],
  archivos: [
    shortcut('a1', 0, 'Informe', '/home/ana/informe-proyecto.pdf'),
    shortcut('l1', 0, 'Café.txt', '/home/ana/cafe.txt'),
  ],
};
