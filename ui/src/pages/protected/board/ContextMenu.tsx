// The context menu of one shortcut, drawn only while open.
//
// It opens at a point of the window (the pointer) and moves to the left of or
// above that point when it would cross the window's right or bottom edge; if
// it would then start outside the window it is centred on that axis. While it
// is open, any mouse press outside it, a secondary click anywhere else, a
// scroll, a resize of the window and the Escape key close it. The Up and Down
// keys move the choice cyclically between the entries (so does the pointer),
// Enter activates the chosen entry or closes the menu when none is chosen.
// Choosing an entry runs it and closes the menu. The choice is not drawn.
import { useEffect, useLayoutEffect, useRef } from 'react';

export interface MenuEntry {
  /** The Bootstrap Icons classes and the entry's own class for its icon. */
  iconClass: string;
  text: string;
  run: () => void;
}

export interface ContextMenuProps {
  /** The element id: "cm_" + the shortcut's document id. */
  id: string;
  /** The point it opens at, in window coordinates. */
  x: number;
  y: number;
  entries: MenuEntry[];
  onClose: () => void;
}

interface Extent {
  width: number;
  height: number;
}

/**
 * Where a menu of `size` opened at `point` starts, in a window of `view`:
 * at the point; before it on an axis where it would cross the far edge; centred
 * on that axis where it would then start before the window.
 */
export function placeMenu(point: { x: number; y: number }, size: Extent, view: Extent): { left: number; top: number } {
  const along = (at: number, length: number, room: number): number => {
    if (at + length <= room) return at;
    const before = at - length;
    return before >= 0 ? before : (room - length) / 2;
  };
  return { left: along(point.x, size.width, view.width), top: along(point.y, size.height, view.height) };
}

export default function ContextMenu({ id, x, y, entries, onClose }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  // The chosen entry's index, -1 for none; not drawn, so not state.
  const choice = useRef(-1);
  // The listeners read the latest props without being registered again.
  const latest = useRef({ entries, onClose });
  useLayoutEffect(() => {
    latest.current = { entries, onClose };
  });

  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const { left, top } = placeMenu(
      { x, y },
      { width: element.offsetWidth, height: element.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight },
    );
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
  }, [x, y]);

  useEffect(() => {
    const close = () => latest.current.onClose();
    const outside = (event: Event) => {
      if (!(event.target instanceof Node) || !menu.current?.contains(event.target)) close();
    };
    const key = (event: KeyboardEvent) => {
      const items = latest.current.entries;
      const chosen = choice.current;
      if (event.key === 'Escape') {
        event.preventDefault();
        close();
      } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        // Also keeps the arrow keys from scrolling the page, which would close the menu.
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        const from = chosen < 0 ? (step > 0 ? -1 : 0) : chosen;
        choice.current = (from + step + items.length) % items.length;
      } else if (event.key === 'Enter') {
        event.preventDefault();
        const entry = items[chosen];
        close();
        entry?.run();
      }
    };
    // Capture: a press that lands on another shortcut closes this menu before
    // that shortcut's own handlers run (and may open its menu).
    document.addEventListener('mousedown', outside, true);
    document.addEventListener('contextmenu', outside, true);
    document.addEventListener('keydown', key, true);
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', close);
    return () => {
      document.removeEventListener('mousedown', outside, true);
      document.removeEventListener('contextmenu', outside, true);
      document.removeEventListener('keydown', key, true);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
    };
  }, []);

  return (
    <div id={id} ref={menu} className="contextMenu" role="menu" onContextMenu={(event) => event.preventDefault()}>
      {entries.map((entry, index) => (
        <div
          key={index}
          className="contextMenuItem"
          role="menuitem"
          onMouseEnter={() => {
            choice.current = index;
          }}
          onClick={() => {
            onClose();
            entry.run();
          }}
        >
          <i className={entry.iconClass}></i>
          <span>{entry.text}</span>
        </div>
      ))}
    </div>
  );
}
