// Which folder and file shortcuts point at a path that no longer exists, so
// the board can draw them dimmed. When the lists change, the paths not yet
// checked are checked in one host call; whenever the window regains focus,
// all of them are. A check that the host cannot answer marks nothing and is
// logged once per check. A check's answer for a path that a newer check has
// asked for again changes nothing (pathChecks.ts).
import { useEffect, useMemo, useRef, useState } from 'react';
import { logCloudError } from '../../../utils/cloudError';
import type { NotArrived, Shortcut } from '../model';
import { PathChecks } from './pathChecks';

/** Checks many paths at once: true for each that exists, in the same order. */
export type CheckPaths = (paths: string[]) => Promise<boolean[]>;

/** The distinct text addresses of the shortcuts in `lists`, in first-seen order. */
export function localPaths(...lists: (Shortcut[] | NotArrived)[]): string[] {
  const paths = new Set<string>();
  for (const list of lists) {
    if (list === '') continue;
    for (const shortcut of list) if (typeof shortcut.url === 'string' && shortcut.url !== '') paths.add(shortcut.url);
  }
  return [...paths];
}

/** The set of paths found missing among the folder and file shortcuts. */
export function useMissingTargets(
  folders: Shortcut[] | NotArrived,
  archivos: Shortcut[] | NotArrived,
  checkPaths: CheckPaths,
): ReadonlySet<string> {
  const [missing, setMissing] = useState<ReadonlySet<string>>(() => new Set());
  // What is drawn: an answer that changes nothing draws nothing again.
  const shown = useRef(missing);
  const paths = localPaths(folders, archivos);
  const key = paths.join('\u0000');
  // The same paths give the same list, so an unrelated redraw starts no check.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `key` stands for `paths`
  const stable = useMemo(() => paths, [key]);
  const [known] = useState(() => new PathChecks());
  // An answer counts whenever it comes, also after the lists changed again.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const show = () => {
      const next = known.missing(shown.current);
      if (!mounted.current || next === shown.current) return;
      shown.current = next;
      setMissing(next);
    };
    const check = (asked: string[]) => {
      if (asked.length === 0) return;
      const run = known.begin(asked);
      checkPaths(asked).then(
        (exists) => {
          known.answer(run, asked, exists);
          show();
        },
        (err: unknown) => {
          known.failed(run, asked);
          logCloudError(err);
        },
      );
    };
    known.setPaths(stable);
    show();
    check(known.unasked());
    const checkAll = () => check(stable);
    window.addEventListener('focus', checkAll);
    return () => window.removeEventListener('focus', checkAll);
  }, [stable, checkPaths, known]);

  return missing;
}
