import type { NotArrived, Shortcut, ShortcutTarget, TemplateDocument, TextTable, UserDocument } from '../model';

/** What the board is drawn from, and the dashboard's operations its controls run. */
export interface BoardProps {
  user: UserDocument | NotArrived;
  template: TemplateDocument | NotArrived;
  links: Shortcut[] | NotArrived;
  folders: Shortcut[] | NotArrived;
  archivos: Shortcut[] | NotArrived;
  texts: TextTable;
  /** A click on a shortcut: its `url`. */
  openElement: (src: string) => void;
  /** The "+" of a row: the row's slot id. */
  addAcceso: (id: number) => void;
  /** The pencil of a row's category cell: the row's slot id. */
  changeCatToEdit: (id: number) => void;
  /** The context menu's Edit entry. */
  handleEditAcceso: (target: ShortcutTarget) => void;
  /** The context menu's Delete entry. */
  handleDeleteAcceso: (target: Pick<ShortcutTarget, 'id' | 'kind'>) => void;
}

/** The section `folderList`: one row per category slot of the template. */
export default function Board(_props: BoardProps) {
  return <section id="folderList" className="container-fluid"></section>;
}
