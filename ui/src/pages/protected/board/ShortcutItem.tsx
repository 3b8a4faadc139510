// One shortcut: its icon and cut label in one block, which opens the shortcut
// on a click and asks for its context menu on a secondary click or on a hold
// of the primary button for HOLD_MS without leaving the block. The click that
// ends such a hold opens nothing. Labels and addresses are drawn as text; a
// value that is not text shows as the empty text, and a click opens only an
// address that is text; an opening is announced for the search's use counts.
// It is drawn again only when what it shows changes (its kind, document id,
// label, address or missing mark) or a callback is another one; the list's
// other fields and the object holding them do not count.
import { memo, useEffect, useRef, useState, type MouseEvent } from 'react';
import { textOf, type KindName, type Shortcut } from '../model';
import { FOLDER_ICON, loadFileIcons, loadedFileIcons } from './icons';
import SiteIcon from './SiteIcon';
import { shortcutKey } from '../search/searchIndex';
import { announceShortcutOpened } from '../search/shortcutOpened';
import { cutLabel } from './labels';

/** How long the primary button is held on a shortcut to open its menu. */
export const HOLD_MS = 1000;

export interface ShortcutItemProps {
  shortcut: Shortcut;
  kind: KindName;
  openElement: (src: string, label: string) => void;
  /** A folder or file whose path no longer exists: drawn dimmed, its tooltip saying so. */
  missing?: boolean;
  notFound?: string;
  /** Asks for the context menu of `shortcut` at a point of the window. */
  openMenu: (shortcut: Shortcut, kind: KindName, x: number, y: number) => void;
}

/** A file's type icon; no picture until the icon tables have loaded. */
function FileIcon({ url }: { url: string }) {
  const [lookup, setLookup] = useState(loadedFileIcons);
  useEffect(() => {
    if (lookup) return;
    let live = true;
    void loadFileIcons().then((loaded) => {
      if (live && loaded) setLookup(() => loaded);
    });
    return () => {
      live = false;
    };
  }, [lookup]);
  return <img src={lookup ? lookup(url) : undefined} alt="imgAcceso" draggable={false} />;
}

/** The picture of a shortcut of `kind` (a plain call, not a component of its own: one per shortcut adds up). */
function icon(kind: KindName, url: string) {
  switch (kind) {
    case 'links':
      return <SiteIcon key={url} url={url} />;
    case 'folders':
      return <img src={FOLDER_ICON} alt="carpeta" draggable={false} />;
    case 'archivos':
      return <FileIcon url={url} />;
  }
}

function ShortcutItem(props: ShortcutItemProps) {
  const { shortcut, kind, openElement, openMenu, missing = false } = props;
  const label = textOf(shortcut.label);
  const url = shortcut.url;
  const hold = useRef<{ timer: number | undefined; x: number; y: number; opened: boolean }>({
    timer: undefined,
    x: 0,
    y: 0,
    opened: false,
  });

  const cancelHold = () => {
    window.clearTimeout(hold.current.timer);
    hold.current.timer = undefined;
  };

  const onMouseDown = (event: MouseEvent) => {
    cancelHold();
    hold.current.opened = false;
    if (event.button !== 0) return;
    Object.assign(hold.current, { x: event.clientX, y: event.clientY });
    const block = event.currentTarget;
    hold.current.timer = window.setTimeout(() => {
      hold.current.timer = undefined;
      // A shortcut gone meanwhile opens nothing; a press that became a drag of the group's line is no hold.
      if (!block.isConnected || block.closest('[data-dragging]')) return;
      hold.current.opened = true;
      openMenu(shortcut, kind, hold.current.x, hold.current.y);
    }, HOLD_MS);
  };

  const onMouseMove = (event: MouseEvent) => {
    Object.assign(hold.current, { x: event.clientX, y: event.clientY });
  };

  const key = shortcutKey(kind, shortcut.uid);
  const onClick = (event: MouseEvent) => {
    if (hold.current.opened) {
      hold.current.opened = false;
      return;
    }
    if (typeof url !== 'string') return;
    openElement(url, label);
    announceShortcutOpened(event.currentTarget, key);
  };

  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    cancelHold();
    openMenu(shortcut, kind, event.clientX, event.clientY);
  };

  return (
    <div className={missing ? 'acceso missingTarget' : 'acceso'} data-search-key={key}>
      <div
        className="accesoBlock"
        onClick={onClick}
        onContextMenu={onContextMenu}
        onMouseDown={onMouseDown}
        onMouseMove={onMouseMove}
        onMouseUp={cancelHold}
        onMouseLeave={cancelHold}
      >
        {icon(kind, textOf(url))}
        <p className="txtCenter toolt" data-title={missing ? `${label} (${props.notFound ?? ''})` : label}>
          {cutLabel(label)}
        </p>
      </div>
    </div>
  );
}

function sameDrawing(a: ShortcutItemProps, b: ShortcutItemProps): boolean {
  return (
    a.kind === b.kind &&
    a.openElement === b.openElement &&
    a.openMenu === b.openMenu &&
    (a.missing ?? false) === (b.missing ?? false) &&
    a.notFound === b.notFound &&
    a.shortcut.uid === b.shortcut.uid &&
    a.shortcut.label === b.shortcut.label &&
    a.shortcut.url === b.shortcut.url
  );
}

export default memo(ShortcutItem, sameDrawing);
