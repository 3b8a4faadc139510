// The board as the backup and the restore see it, read from the dashboard's
// live documents.
import { textOf, type NotArrived, type UserDocument } from '../model';
import type { BoardContent } from './backup';
import type { BoardShortcut } from './boardShortcuts';
import type { CurrentBoard } from './restorePlan';

/** The category names of a user document, text values only. */
function categoriasOf(user: UserDocument): Record<string, string> {
  const out: Record<string, string> = {};
  const names = user.categorias;
  if (typeof names !== 'object' || names === null) return out;
  for (const [slot, name] of Object.entries(names)) if (typeof name === 'string') out[slot] = name;
  return out;
}

/** The board a restore lands on; null while the user document has not arrived. */
export function currentBoard(
  uid: string,
  user: UserDocument | NotArrived,
  shortcuts: BoardShortcut[],
  avatarData: string | null,
): CurrentBoard | null {
  if (user === '') return null;
  return {
    uid,
    names: { nombre: textOf(user.nombre), apellido: textOf(user.apellido) },
    categorias: categoriasOf(user),
    settings: { current_template: textOf(user.settings?.current_template), lang: textOf(user.settings?.lang) },
    avatar: textOf(user.avatar),
    avatarData,
    shortcuts,
  };
}

/** What a backup of the board holds, with the avatar picture already read. */
export function boardContent(board: CurrentBoard): BoardContent {
  return {
    uid: board.uid,
    names: board.names,
    settings: board.settings,
    categorias: board.categorias,
    avatar: board.avatarData,
    shortcuts: board.shortcuts,
  };
}
