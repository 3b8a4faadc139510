// The board's search line as a test reads it.
//
//   const shown = await searchShown(driver);              // null while the line is closed
//   await waitForLine(driver, 'cafe', 'Café Central');    // the line with "cafe", that label listed first
import { waitFor } from './page.mjs';

/** The search line as drawn: null while closed, else its text, the listed labels, the dimmed shortcuts, the focus. */
export const searchShown = (driver) =>
  driver.executeScript(`
    const input = document.getElementById('formControlSearch');
    if (!input) return null;
    const texts = (css, read) => [...document.querySelectorAll(css)].map(read);
    return {
      query: input.value,
      focused: document.activeElement === input,
      listed: texts('#searchResultList .searchResultLabel', (e) => e.textContent),
      dimmed: texts('#folderList [data-search-dimmed] .txtCenter', (e) => e.getAttribute('data-title')).sort(),
    };`);

/** Waits until the line shows `query` with `listed` first in its list; answers what it shows. */
export function waitForLine(driver, query, listed) {
  return waitFor(async () => {
    const shown = await searchShown(driver);
    return shown && shown.query === query && shown.listed[0] === listed ? shown : null;
  }, `the search line with "${query}" listing "${listed}" first`);
}
