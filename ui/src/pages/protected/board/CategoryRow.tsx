// One row of the board: a category slot of the template, with its picture and
// label, the user's name for it, the "+" that adds a shortcut to it, and the
// user's shortcuts of the slot in three groups (websites, folders, files),
// each holding the row's shortcuts alone (rowGroups.ts). A group whose list
// has not arrived shows its spacer only. The row is drawn again only when one
// of its props changed (memo), so its callbacks must keep their identity; a
// new set of missing paths counts only when it marks one of the row's own
// shortcuts otherwise.
import { memo } from 'react';
import type { KindName, Shortcut } from '../model';
import { cutCategoryName } from './labels';
import GroupLine from './GroupLine';
import type { Group } from './rowGroups';
import ShortcutItem from './ShortcutItem';

export interface CategoryRowProps {
  /** The slot id, or null when the template gives none that is a number. */
  id: number | null;
  /** The slot picture's address, or undefined for an empty circle. */
  picture: string | undefined;
  label: string;
  categoryName: string;
  /** The row's own shortcuts, by kind. */
  groups: Group[];
  addAcceso: (id: number) => void;
  changeCatToEdit: (id: number) => void;
  openElement: (src: string, label: string) => void;
  /** The folder and file paths found missing, drawn dimmed. */
  missing: ReadonlySet<string>;
  /** The text that says a target was not found. */
  notFound: string;
  /** The names of a group's arrow buttons. */
  scrollTexts: { earlier: string; later: string };
  openMenu: (shortcut: Shortcut, kind: KindName, x: number, y: number) => void;
}

function CategoryRow(props: CategoryRowProps) {
  const { id, groups } = props;
  const name = cutCategoryName(props.categoryName);

  return (
    <div className="folder">
      <div className="label">
        {/* A picture that cannot be loaded leaves the circle empty: no broken-image sign. */}
        <img
          key={props.picture}
          className="folderAvatar"
          src={props.picture}
          alt=""
          onError={(event) => {
            event.currentTarget.style.visibility = 'hidden';
          }}
        />
        <p className="folderName">{props.label}</p>
      </div>
      <div className="category">
        <div className="catSpacer"></div>
        {name.cut ? (
          <p className="folderCategory toolt" data-title={props.categoryName}>
            {name.text}
          </p>
        ) : (
          <p className="folderCategory">{name.text}</p>
        )}
        <i className="bi bi-pencil-square folderEdit" onClick={() => id !== null && props.changeCatToEdit(id)}></i>
      </div>
      <div className="add">
        <p className="addIcon" onClick={() => id !== null && props.addAcceso(id)}>
          +
        </p>
      </div>
      <div className="accesos">
        {groups.map(({ kind, className, list }) => (
          <div key={kind} className={className}>
            <div className="accessSpacer"></div>
            <GroupLine earlier={props.scrollTexts.earlier} later={props.scrollTexts.later}>
              {list === ''
                ? null
                : list.map((shortcut) => (
                    <ShortcutItem
                      key={shortcut.uid}
                      shortcut={shortcut}
                      kind={kind}
                      openElement={props.openElement}
                      missing={kind !== 'links' && typeof shortcut.url === 'string' && props.missing.has(shortcut.url)}
                      notFound={props.notFound}
                      openMenu={props.openMenu}
                    />
                  ))}
            </GroupLine>
          </div>
        ))}
      </div>
    </div>
  );
}

/** Whether `before` and `after` mark the same of the row's folders and files missing. */
function sameMarks(groups: Group[], before: ReadonlySet<string>, after: ReadonlySet<string>): boolean {
  return groups.every(
    ({ kind, list }) =>
      kind === 'links' ||
      list === '' ||
      list.every(
        (shortcut) => typeof shortcut.url !== 'string' || before.has(shortcut.url) === after.has(shortcut.url),
      ),
  );
}

function sameRow(a: CategoryRowProps, b: CategoryRowProps): boolean {
  const keys = Object.keys(a) as (keyof CategoryRowProps)[];
  if (keys.length !== Object.keys(b).length) return false;
  if (keys.some((key) => key !== 'missing' && a[key] !== b[key])) return false;
  return a.missing === b.missing || sameMarks(a.groups, a.missing, b.missing);
}

export default memo(CategoryRow, sameRow);
