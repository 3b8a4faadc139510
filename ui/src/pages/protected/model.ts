// What the dashboard holds: the stored documents as it receives them and the
// state it is drawn from. Documents come from the cloud store as they are
// stored, so every field may be missing or of another type; the drawing code
// checks what it uses.
import type { Texts } from '../../utils/Strings';

/** A field that has received nothing yet holds the empty text. */
export type NotArrived = '';

/** The user document (collection `users`, id = the account's uid). */
export interface UserDocument {
  nombre?: unknown;
  apellido?: unknown;
  avatar?: unknown;
  categorias?: Record<string, unknown>;
  settings?: { current_template?: unknown; lang?: unknown };
  [field: string]: unknown;
}

/** One category slot of a template: a row of the board. */
export interface TemplateSlot {
  id?: unknown;
  img?: unknown;
  label_es?: unknown;
  label_en?: unknown;
}

/** A template document (collection `templates`). */
export interface TemplateDocument {
  name_es?: unknown;
  name_en?: unknown;
  img_es?: unknown;
  img_en?: unknown;
  type?: unknown;
  folders?: unknown;
  [field: string]: unknown;
}

/** A template as the active-template list holds it: its fields plus `uid`, its document id. */
export type ActiveTemplate = TemplateDocument & { uid: string };

/** A shortcut as the shortcut lists hold it: its fields plus `uid`, the shortcut's document id. */
export interface Shortcut {
  uid: string;
  edit_date?: unknown;
  icon?: unknown;
  id_folder?: unknown;
  id_user?: unknown;
  label?: unknown;
  url?: unknown;
  [field: string]: unknown;
}

/** The kind names: the three shortcut collections. */
export type KindName = 'links' | 'folders' | 'archivos';

/** The kinds of the add dialog's list ('' while none is chosen). */
export type AccesoKind = '' | 'link' | 'folder' | 'file';

/** The text table of the user's language; empty (every text blank) for an unknown language. */
export type TextTable = Partial<Texts>;

/** The dashboard's state: every change redraws it. */
export interface DashboardState {
  theUserSettings: UserDocument | NotArrived;
  theTemplate: TemplateDocument | NotArrived;
  theLinks: Shortcut[] | NotArrived;
  theFolders: Shortcut[] | NotArrived;
  theArchivos: Shortcut[] | NotArrived;
  theTemplates: TemplateDocument[] | NotArrived;
  theActiveTemplates: ActiveTemplate[] | NotArrived;
  theTypeOfAcceso: AccesoKind;
  theTexts: TextTable;
  dayBg: number;
  /** The label of the shortcut that could not be opened last, shown until dismissed; null for none. */
  theOpenFailure: string | null;
}

/** A fresh state: nothing arrived, no day checked. */
export function initialDashboardState(): DashboardState {
  return {
    theUserSettings: '',
    theTemplate: '',
    theLinks: '',
    theFolders: '',
    theArchivos: '',
    theTemplates: '',
    theActiveTemplates: '',
    theTypeOfAcceso: '',
    theTexts: {},
    dayBg: 0,
    theOpenFailure: null,
  };
}

/** The text of a field that should hold text; anything else reads as the empty text. */
export function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The chosen template's id, or the empty text while the user document has none. */
export function currentTemplateId(user: UserDocument | NotArrived): string {
  return user === '' ? '' : textOf(user.settings?.current_template);
}

/** The user's language, or the empty text. */
export function userLang(user: UserDocument | NotArrived): string {
  return user === '' ? '' : textOf(user.settings?.lang);
}

/** The shortcut a context-menu entry acts on. */
export interface ShortcutTarget {
  /** The shortcut's document id. */
  id: string;
  kind: KindName;
  label: unknown;
  url: unknown;
}

/**
 * The writes the dashboard hands its dialogs: each reads the signed-in
 * account and the store when it runs, and settles when the store has
 * confirmed or refused the write (refused at once while the dashboard has no
 * account yet).
 */
export interface DashboardWrites {
  /** A new shortcut of `kind` under category slot `slot`. */
  createShortcut: (kind: KindName, slot: number, label: string, url: string) => Promise<void>;
  /** A shortcut's new label and address. */
  changeShortcut: (target: Pick<ShortcutTarget, 'id' | 'kind'>, label: string, url: string) => Promise<void>;
  deleteShortcut: (target: Pick<ShortcutTarget, 'id' | 'kind'>) => Promise<void>;
  /** The name of category slot `slot` ("0" to "11"). */
  renameCategory: (slot: string, name: string) => Promise<void>;
  /** The settings fields given, merged into `settings`. */
  saveSettings: (settings: { current_template?: string; lang: string }) => Promise<void>;
  /** The names typed and, when `picture` (base64) is not empty, the picture uploaded first. */
  saveProfile: (names: Record<string, string>, picture: string) => Promise<void>;
}
