// The tooltip of the shortcut under the pointer: its full label (the
// `data-title` of its label), drawn fixed above every row and every group's
// line, so neither the row below nor a scrolling line can cover or cut it.
// Its lower edge sits 3vh below the label's lower edge, centred on the label,
// its text 1.4 times the label's size.
import { useEffect, useState, type MouseEvent } from 'react';

interface Tip {
  text: string;
  x: number;
  y: number;
  size: number;
}

/** The tooltip's place for a shortcut's label element. */
function tipFor(label: Element): Tip {
  const rect = label.getBoundingClientRect();
  const size = parseFloat(getComputedStyle(label).fontSize) || 0;
  return {
    text: label.getAttribute('data-title') ?? '',
    x: rect.left + rect.width / 2,
    y: rect.bottom + window.innerHeight * 0.03,
    size: size * 1.4,
  };
}

/** Handlers for the board's section, and the tooltip element to draw. */
export function useShortcutTooltip() {
  const [tip, setTip] = useState<Tip | null>(null);

  useEffect(() => {
    if (tip === null) return;
    const hide = () => setTip(null);
    window.addEventListener('scroll', hide, true);
    window.addEventListener('wheel', hide, true);
    window.addEventListener('resize', hide);
    return () => {
      window.removeEventListener('scroll', hide, true);
      window.removeEventListener('wheel', hide, true);
      window.removeEventListener('resize', hide);
    };
  }, [tip]);

  const onMouseOver = (event: MouseEvent) => {
    const shortcut = (event.target as Element).closest('.acceso');
    const label = shortcut?.querySelector('.toolt');
    if (label) setTip(tipFor(label));
  };
  const onMouseOut = (event: MouseEvent) => {
    const from = (event.target as Element).closest('.acceso');
    const to = event.relatedTarget instanceof Element ? event.relatedTarget.closest('.acceso') : null;
    if (from && from !== to) setTip(null);
  };

  const element =
    tip === null ? null : (
      <div
        className="shortcutTooltip"
        role="tooltip"
        style={{ left: tip.x, top: tip.y, fontSize: tip.size || undefined }}
      >
        {tip.text}
      </div>
    );
  return { onMouseOver, onMouseOut, element };
}
