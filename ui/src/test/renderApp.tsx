// Draws the whole interface (root, routes, screens) at a path, with a fresh
// application store, the way main.tsx does.
import { act, render } from '@testing-library/react';
import { Provider } from 'react-redux';
import App from '../App';
import { makeStore } from '../state/store';

/** Pushes `path` onto the document's history and draws `App` there. */
export function renderAppAt(path: string) {
  window.history.pushState(null, '', path);
  const store = makeStore();
  const view = render(
    <Provider store={store}>
      <App />
    </Provider>,
  );
  return { store, ...view };
}

/** The element with `id`, which must exist. */
export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`no element with id "${id}"`);
  return element as T;
}

/** Moves the drawn interface to `path` as a history navigation would (no reload). */
export function goTo(path: string): void {
  act(() => {
    window.history.pushState(null, '', path);
    window.dispatchEvent(new PopStateEvent('popstate'));
  });
}
