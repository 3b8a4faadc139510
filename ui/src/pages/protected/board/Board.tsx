// The category board: the section `folderList` with one row per entry of the
// template's `folders`, in array order, drawn from the dashboard's state.
// Rows and shortcuts are drawn again only when what they show changed (a
// context menu opening or one shortcut arriving leaves the others as they
// are). Nothing is drawn before the template has arrived, and
// entries that are not objects are skipped. Besides the rows it holds only the
// one open context menu (at most one shortcut's menu is open at a time). The
// menu acts on the shortcut as the lists hold it now, and closes when its
// shortcut leaves them (deleted, perhaps on another machine).
import 'bootstrap-icons/font/bootstrap-icons.css';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  currentTemplateId,
  textOf,
  userLang,
  type KindName,
  type NotArrived,
  type Shortcut,
  type ShortcutTarget,
  type TemplateDocument,
  type TemplateSlot,
  type TextTable,
  type UserDocument,
} from '../model';
import type { SearchBoard } from '../search/searchIndex';
import CategoryRow from './CategoryRow';
import ContextMenu from './ContextMenu';
import { useMissingTargets, type CheckPaths } from './missingTargets';
import { rowGroups, type Group } from './rowGroups';
import { useShortcutTooltip } from './ShortcutTooltip';
import { useStableCallback } from './stableCallback';

/** What the board is drawn from, and the dashboard's operations its controls run. */
export interface BoardProps extends SearchBoard {
  texts: TextTable;
  /** A click on a shortcut: its `url` and its label (named if the open fails). */
  openElement: (src: string, label: string) => void;
  /** Checks folder and file paths for existence, many at once. */
  checkPaths: CheckPaths;
  /** The "+" of a row: the row's slot id. */
  addAcceso: (id: number) => void;
  /** The pencil of a row's category cell: the row's slot id. */
  changeCatToEdit: (id: number) => void;
  /** The context menu's Edit entry. */
  handleEditAcceso: (target: ShortcutTarget) => void;
  /** The context menu's Delete entry. */
  handleDeleteAcceso: (target: Pick<ShortcutTarget, 'id' | 'kind'>) => void;
}

interface OpenMenu {
  kind: KindName;
  /** The shortcut's document id. */
  id: string;
  x: number;
  y: number;
  /** Counts openings, so that each one draws a fresh menu. */
  seq: number;
}

/** The template's slots that can be drawn: the entries of `folders` that are objects. */
function slotsOf(template: TemplateDocument | NotArrived): TemplateSlot[] {
  if (template === '' || !Array.isArray(template.folders)) return [];
  return (template.folders as unknown[]).filter(
    (entry): entry is TemplateSlot => typeof entry === 'object' && entry !== null && !Array.isArray(entry),
  );
}

/** The user's name for slot `id`; the empty text when there is none. */
function categoryName(user: UserDocument | NotArrived, id: unknown): string {
  if (user === '' || typeof user.categorias !== 'object' || user.categorias === null) return '';
  const key = String(id);
  return Object.hasOwn(user.categorias, key) ? textOf(user.categorias[key]) : '';
}

/** The section `folderList`: one row per category slot of the template. */
export default function Board(props: BoardProps) {
  const { user, texts, handleEditAcceso, handleDeleteAcceso } = props;
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const tooltip = useShortcutTooltip();
  const missing = useMissingTargets(props.folders, props.archivos, props.checkPaths);
  const closeMenu = useCallback(() => setMenu(null), []);
  const openMenu = useCallback((shortcut: Shortcut, kind: KindName, x: number, y: number) => {
    setMenu((open) => ({ kind, id: shortcut.uid, x, y, seq: (open?.seq ?? 0) + 1 }));
  }, []);

  // The dashboard's operations, the same functions from one drawing to the next.
  const addAcceso = useStableCallback(props.addAcceso);
  const changeCatToEdit = useStableCallback(props.changeCatToEdit);
  const openElement = useStableCallback(props.openElement);

  const earlier = textOf(texts.scrollLeft);
  const later = textOf(texts.scrollRight);
  const scrollTexts = useMemo(() => ({ earlier, later }), [earlier, later]);
  const templateId = currentTemplateId(user);
  const lang = userLang(user);
  const slots = slotsOf(props.template);
  const slotIds = slots.map((slot) => (typeof slot.id === 'number' ? slot.id : null));
  const idsKey = slotIds.join(',');
  // Each row's groups; a row whose shortcuts draw as before keeps its own.
  const lastRows = useRef<ReadonlyMap<number | null, Group[]>>(new Map());
  const rows = useMemo(() => {
    const lists = { links: props.links, folders: props.folders, archivos: props.archivos };
    return (lastRows.current = rowGroups(lists, slotIds, lastRows.current));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `idsKey` stands for `slotIds`
  }, [props.links, props.folders, props.archivos, idsKey]);

  const list = menu && props[menu.kind];
  const menuShortcut = menu && list ? list.find((item) => item.uid === menu.id) : undefined;
  const target: ShortcutTarget | null =
    menu && menuShortcut ? { id: menu.id, kind: menu.kind, label: menuShortcut.label, url: menuShortcut.url } : null;
  const shortcutGone = menu !== null && target === null;
  useEffect(() => {
    if (shortcutGone) setMenu(null);
  }, [shortcutGone]);

  return (
    <section
      id="folderList"
      className="container-fluid"
      onMouseOver={tooltip.onMouseOver}
      onMouseOut={tooltip.onMouseOut}
    >
      {slots.map((slot, index) => {
        const img = textOf(slot.img);
        const id = slotIds[index];
        return (
          <CategoryRow
            key={index}
            id={id}
            picture={img === '' ? undefined : `/templates/${templateId}/images/folders/${img}`}
            label={textOf(lang === 'es' ? slot.label_es : slot.label_en)}
            categoryName={categoryName(user, slot.id)}
            groups={rows.get(id) ?? []}
            addAcceso={addAcceso}
            changeCatToEdit={changeCatToEdit}
            openElement={openElement}
            openMenu={openMenu}
            missing={missing}
            notFound={textOf(texts.notFound)}
            scrollTexts={scrollTexts}
          />
        );
      })}
      {tooltip.element}
      {menu && target && (
        <ContextMenu
          key={menu.seq}
          id={`cm_${target.id}`}
          x={menu.x}
          y={menu.y}
          onClose={closeMenu}
          entries={[
            { iconClass: 'bi bi-pencil edit', text: textOf(texts.edit), run: () => handleEditAcceso(target) },
            {
              iconClass: 'bi bi-x-circle delete',
              text: textOf(texts.delete),
              run: () => handleDeleteAcceso({ id: target.id, kind: target.kind }),
            },
          ]}
        />
      )}
    </section>
  );
}
