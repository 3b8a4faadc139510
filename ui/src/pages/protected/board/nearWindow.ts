// Whether a shortcut is near the part of its group's line that shows, so that
// its picture is asked for only then: a line of thousands of shortcuts shows
// a dozen, and scrolls sideways. Each line watches its own shortcuts with one
// IntersectionObserver whose root is the line, widened by a whole line's
// width to either side, so that a shortcut one step of the arrows away has
// its picture before it comes into view; one that shows already is near at
// once, one only within that margin a moment later, so that the pictures in
// view are asked for first. A shortcut that shows when it starts to be
// watched is near at once, from its box and the line's, without waiting for
// the observer's first report (which comes only after a later frame). Once
// near, a shortcut stays near:
// its picture is never taken away again. Where the engine has no
// IntersectionObserver, every shortcut counts as near.
import { createContext, useContext, useLayoutEffect, useState, type RefObject } from 'react';

/** How far beyond the line's visible part a shortcut counts as near (root margin). */
export const NEAR_MARGIN = '0px 100% 0px 100%';

/** How long a shortcut near the visible part, but not in it, waits to count as near. */
export const BESIDE_DELAY_MS = 200;

/** Whether some of `box` lies inside `shown`. */
function overlaps(box: DOMRectReadOnly, shown: DOMRectReadOnly): boolean {
  return box.right > shown.left && box.left < shown.right && box.bottom >= shown.top && box.top <= shown.bottom;
}

/** Watches elements of one line; `onNear` runs once, when its element first comes near. */
export interface NearWatcher {
  /** Starts watching `element`; answers the function that stops it. */
  watch(element: Element, onNear: () => void): () => void;
  /** The line itself, once it is in the document (elements watched before wait for it). */
  attach(root: Element): void;
  /** Stops watching everything. */
  detach(): void;
}

/** Whether the engine can tell; without, nothing waits. */
export const canWatchNear = (): boolean => typeof IntersectionObserver !== 'undefined';

/** A watcher for one line's shortcuts (see the top of this file). */
export function nearWatcher(): NearWatcher {
  const waiting = new Map<Element, () => void>();
  let observer: IntersectionObserver | null = null;
  let line: Element | null = null;
  const timers = new Set<number>();
  // The line's box, read once for all the shortcuts that start to be watched in one task.
  let lineBox: DOMRectReadOnly | null = null;
  const shownNow = (root: Element): DOMRectReadOnly => {
    if (lineBox === null) {
      lineBox = root.getBoundingClientRect();
      queueMicrotask(() => (lineBox = null));
    }
    return lineBox;
  };
  const showsNow = (element: Element, root: Element) => overlaps(element.getBoundingClientRect(), shownNow(root));

  const near = (element: Element) => {
    const onNear = waiting.get(element);
    if (onNear === undefined) return;
    waiting.delete(element);
    observer?.unobserve(element);
    onNear();
  };
  return {
    watch(element, onNear) {
      if (line !== null && showsNow(element, line)) {
        onNear();
        return () => {};
      }
      waiting.set(element, onNear);
      observer?.observe(element);
      return () => {
        if (waiting.delete(element)) observer?.unobserve(element);
      };
    },
    attach(root) {
      if (observer !== null || !canWatchNear()) return;
      line = root;
      observer = new IntersectionObserver(
        (entries) => {
          const shown = root.getBoundingClientRect();
          const beside: Element[] = [];
          for (const entry of entries) {
            if (!entry.isIntersecting) continue;
            if (overlaps(entry.boundingClientRect, shown)) near(entry.target);
            else beside.push(entry.target);
          }
          if (beside.length === 0) return;
          const timer = window.setTimeout(() => {
            timers.delete(timer);
            beside.forEach(near);
          }, BESIDE_DELAY_MS);
          timers.add(timer);
        },
        { root, rootMargin: NEAR_MARGIN },
      );
      // The shortcuts drawn with the line: those that show are near now, the others are observed.
      for (const element of [...waiting.keys()]) {
        if (showsNow(element, root)) near(element);
        else observer.observe(element);
      }
    },
    detach() {
      observer?.disconnect();
      observer = null;
      line = null;
      timers.forEach((timer) => window.clearTimeout(timer));
      timers.clear();
    },
  };
}

/** The watcher of the line a shortcut is drawn in; null outside a line. */
export const NearWindowContext = createContext<NearWatcher | null>(null);

/**
 * Whether the element in `ref` is, or has once been, near the visible part of
 * its line. Outside a line, or without an observer, it is near at once.
 */
export function useNearWindow(ref: RefObject<Element | null>): boolean {
  const watcher = useContext(NearWindowContext);
  const [near, setNear] = useState(() => watcher === null || !canWatchNear());
  // During the commit, so that a shortcut drawn in view asks for its picture
  // before the board is first painted.
  useLayoutEffect(() => {
    const element = ref.current;
    if (near || watcher === null || element === null) return;
    return watcher.watch(element, () => setNear(true));
  }, [near, watcher, ref]);
  return near;
}
