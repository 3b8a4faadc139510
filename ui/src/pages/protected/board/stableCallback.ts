// A callback whose identity never changes and that always runs the function
// of the latest drawing: handed to memoised children, it does not draw them
// again when the parent's own callback is made anew at each of its drawings.
// Call it from event handlers and effects, not while drawing.
import { useCallback, useLayoutEffect, useRef } from 'react';

export function useStableCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const latest = useRef(fn);
  useLayoutEffect(() => {
    latest.current = fn;
  });
  return useCallback((...args: A) => latest.current(...args), []);
}
