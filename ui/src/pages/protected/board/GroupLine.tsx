// One group's shortcuts on a single line that never leaves its row: when they
// do not fit, the line scrolls sideways (the wheel, a drag, or the small
// arrow buttons, which show only while more is there on their side). Its
// shortcuts learn from the line whether they are near its visible part
// (nearWindow.ts).
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { NearWindowContext, nearWatcher } from './nearWindow';

/** How far the pointer moves with the button down before a press becomes a drag. */
export const DRAG_PX = 5;

export interface GroupLineProps {
  children: ReactNode;
  /** The arrow buttons' names. */
  earlier: string;
  later: string;
}

interface More {
  left: boolean;
  right: boolean;
}

export default function GroupLine({ children, earlier, later }: GroupLineProps) {
  const line = useRef<HTMLDivElement>(null);
  const [more, setMore] = useState<More>({ left: false, right: false });
  const [watcher] = useState(nearWatcher);
  useLayoutEffect(() => {
    if (line.current) watcher.attach(line.current);
    return () => watcher.detach();
  }, [watcher]);

  const update = useCallback(() => {
    const element = line.current;
    if (!element) return;
    const left = element.scrollLeft > 0;
    const right = element.scrollLeft + element.clientWidth < element.scrollWidth - 1;
    setMore((was) => (was.left === left && was.right === right ? was : { left, right }));
  }, []);
  // After every drawing: the shortcuts may have changed.
  useLayoutEffect(update);

  useEffect(() => {
    const element = line.current;
    if (!element) return;
    // The wheel turns the line; a line that cannot move leaves the wheel to the page.
    const onWheel = (event: WheelEvent) => {
      if (element.scrollWidth <= element.clientWidth || event.deltaX !== 0) return;
      event.preventDefault();
      element.scrollLeft += event.deltaY;
    };
    // A drag moves the line; the click that ends a drag opens nothing.
    let drag: { x: number; scroll: number; moved: boolean } | null = null;
    const onDown = (event: MouseEvent) => {
      if (event.button === 0) drag = { x: event.clientX, scroll: element.scrollLeft, moved: false };
    };
    const onMove = (event: MouseEvent) => {
      if (!drag) return;
      const dx = event.clientX - drag.x;
      if (!drag.moved && Math.abs(dx) < DRAG_PX) return;
      if (!drag.moved) element.dataset.dragging = 'true';
      drag.moved = true;
      element.scrollLeft = drag.scroll - dx;
    };
    const onUp = () => {
      if (drag?.moved) window.setTimeout(() => delete element.dataset.dragging, 0);
      drag = null;
    };
    const onClick = (event: MouseEvent) => {
      if (element.dataset.dragging) event.stopPropagation();
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    element.addEventListener('mousedown', onDown);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    element.addEventListener('click', onClick, true);
    window.addEventListener('resize', update);
    return () => {
      element.removeEventListener('wheel', onWheel);
      element.removeEventListener('mousedown', onDown);
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      element.removeEventListener('click', onClick, true);
      window.removeEventListener('resize', update);
    };
  }, [update]);

  const step = (direction: 1 | -1) => {
    const element = line.current;
    if (element) element.scrollLeft += direction * Math.max(1, Math.round(element.clientWidth * 0.8));
    update();
  };

  return (
    <>
      <div className="groupLine" ref={line} onScroll={update}>
        <NearWindowContext.Provider value={watcher}>{children}</NearWindowContext.Provider>
      </div>
      {more.left && (
        <button type="button" className="groupArrow groupArrowLeft" aria-label={earlier} onClick={() => step(-1)}>
          <i className="bi bi-chevron-left" />
        </button>
      )}
      {more.right && (
        <button type="button" className="groupArrow groupArrowRight" aria-label={later} onClick={() => step(1)}>
          <i className="bi bi-chevron-right" />
        </button>
      )}
    </>
  );
}
