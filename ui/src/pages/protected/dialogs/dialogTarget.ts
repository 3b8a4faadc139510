// How every dialog of the dashboard gets its target: the dashboard opens a
// dialog for a target through the dialog's port; the drawn dialog keeps the
// target in its state, from which it draws whatever the target shows (the
// confirming button's data attributes, the fields it fills), and the port
// then activates the dialog's hidden opener, as a user's opener would.
import { useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { activate } from './Modal';

/**
 * Where the dashboard reaches one dialog: the drawn dialog attaches its way
 * of taking a target; `open` hands the target over, drawn at once, then
 * opens the dialog.
 */
export class DialogPort<T> {
  private take: ((target: T) => void) | null = null;
  /** `opener`: the id of the dialog's hidden opener button. */
  constructor(readonly opener: string) {}

  /** Opens the dialog for `target`. */
  open(target: T): void {
    const take = this.take;
    if (take) flushSync(() => take(target));
    activate(this.opener);
  }

  /** Attaches `take`; answers the detaching. */
  attach(take: (target: T) => void): () => void {
    this.take = take;
    return () => {
      if (this.take === take) this.take = null;
    };
  }
}

/**
 * The target of the dialog drawn with `port`: null until the first opening
 * (or after `setTarget(null)`), then the latest target opened for, with
 * `onOpen` run first (for the dialog's own fields that an opening fills).
 * `openings` counts the openings, so that an outcome arriving after a later
 * opening can tell.
 */
export function useDialogTarget<T>(port: DialogPort<T>, onOpen?: (target: T) => void) {
  const [target, setTarget] = useState<T | null>(null);
  const openings = useRef(0);
  const latestOnOpen = useRef(onOpen);
  useLayoutEffect(() => {
    latestOnOpen.current = onOpen;
  });
  useLayoutEffect(
    () =>
      port.attach((next) => {
        openings.current++;
        latestOnOpen.current?.(next);
        setTarget(next);
      }),
    [port],
  );
  return { target, setTarget, openings };
}
