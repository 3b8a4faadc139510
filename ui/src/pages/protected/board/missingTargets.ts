// Which folder and file shortcuts point at a path that no longer exists, so
// the board can draw them dimmed. The paths are checked in one host call for
// all of them, when the lists change and whenever the window regains focus;
// a check that the host cannot answer marks nothing and is logged once per
// check. A check that completes after a newer one has started changes nothing.
import { useEffect, useMemo, useRef, useState } from 'react';
import { logCloudError } from '../../../utils/cloudError';
import type { NotArrived, Shortcut } from '../model';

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
  const paths = localPaths(folders, archivos);
  const key = paths.join('\u0000');
  // The same paths give the same list, so an unrelated redraw starts no check.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `key` stands for `paths`
  const stable = useMemo(() => paths, [key]);
  const checks = useRef({ latest: 0 });

  useEffect(() => {
    const counter = checks.current;
    const check = () => {
      const run = ++counter.latest;
      if (stable.length === 0) {
        setMissing(new Set());
        return;
      }
      checkPaths(stable).then(
        (exists) => {
          if (run === counter.latest) setMissing(new Set(stable.filter((_path, i) => !exists[i])));
        },
        (err: unknown) => logCloudError(err),
      );
    };
    check();
    window.addEventListener('focus', check);
    return () => {
      window.removeEventListener('focus', check);
      counter.latest++;
    };
  }, [stable, checkPaths]);

  return missing;
}
