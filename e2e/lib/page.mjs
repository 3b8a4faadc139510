// Page-side helpers: the console recorder, host calls as the interface makes
// them, and waiting for the page to reach a state.
import { setTimeout as sleep } from 'node:timers/promises';
import { By } from 'selenium-webdriver';

/**
 * Installed by startApp right after the session starts. Records every console
 * line (arguments joined by blanks, objects as JSON) and the method name of
 * every host call the page sends; readCapture() takes what was recorded.
 */
export const CONSOLE_CAPTURE = `
(() => {
  if (window.__orvantiE2E) return;
  const lines = [];
  const calls = [];
  const text = (value) => {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return String(value) + (value.stack ? ' ' + value.stack : '');
    try {
      const json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch {
      return String(value);
    }
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug', 'trace']) {
    const original = console[level];
    console[level] = function (...args) {
      lines.push(args.map(text).join(' '));
      return original.apply(this, args);
    };
  }
  window.addEventListener('error', (e) => lines.push('Uncaught ' + e.message));
  window.addEventListener('unhandledrejection', (e) => lines.push('Unhandled rejection ' + text(e.reason)));
  document.addEventListener('orvanti-host-call', (e) => {
    try {
      calls.push(String(JSON.parse(e.detail).method));
    } catch {
      calls.push('(unreadable call)');
    }
  }, true);
  window.__orvantiE2E = {
    take() {
      return { lines: lines.splice(0), calls: calls.splice(0) };
    },
  };
})();
`;

/** Takes the console lines and host-call methods recorded since the last take. */
export async function readCapture(driver) {
  const taken = await driver.executeScript(
    'return window.__orvantiE2E ? window.__orvantiE2E.take() : { lines: [], calls: [] };',
  );
  return { lines: taken?.lines ?? [], calls: taken?.calls ?? [] };
}

/**
 * Sends one host call from the page the way ui/src/host/ does (an
 * `orvanti-host-call` event on the document, the reply as `orvanti-host-reply`
 * with the same id) and answers the reply object: {ok: true, value} or
 * {ok: false, error: {code, message}}. Answers {timeout: true} when no reply
 * came within timeoutMs.
 */
export async function hostCall(driver, method, args = {}, timeoutMs = 5000) {
  return driver.executeAsyncScript(
    `
    const [method, args, timeoutMs, done] = arguments;
    const id = 900000 + Math.floor(Math.random() * 100000);
    const timer = setTimeout(() => { document.removeEventListener('orvanti-host-reply', onReply); done({ timeout: true }); }, timeoutMs);
    function onReply(e) {
      let reply;
      try { reply = JSON.parse(e.detail); } catch { return; }
      if (!reply || reply.id !== id) return;
      clearTimeout(timer);
      document.removeEventListener('orvanti-host-reply', onReply);
      done(reply);
    }
    document.addEventListener('orvanti-host-reply', onReply);
    document.dispatchEvent(new CustomEvent('orvanti-host-call', { detail: JSON.stringify({ id, method, args }), cancelable: true }));
    `,
    method,
    args,
    timeoutMs,
  );
}

/**
 * Sends one host call like hostCall but answers at once, while the call is
 * still open (a file chooser waiting for its user): {id, reply(timeoutMs)};
 * reply() waits for the reply object.
 */
export async function startHostCall(driver, method, args = {}) {
  const id = await driver.executeScript(
    `
    const [method, args] = arguments;
    const replies = (window.__orvantiReplies = window.__orvantiReplies || {});
    const id = 800000 + Math.floor(Math.random() * 100000);
    function onReply(e) {
      let reply;
      try { reply = JSON.parse(e.detail); } catch { return; }
      if (!reply || reply.id !== id) return;
      document.removeEventListener('orvanti-host-reply', onReply);
      replies[id] = reply;
    }
    document.addEventListener('orvanti-host-reply', onReply);
    document.dispatchEvent(new CustomEvent('orvanti-host-call', { detail: JSON.stringify({ id, method, args }), cancelable: true }));
    return id;
    `,
    method,
    args,
  );
  const taken = () =>
    driver.executeScript(
      'const r = (window.__orvantiReplies || {})[arguments[0]]; if (r) delete window.__orvantiReplies[arguments[0]]; return r || null;',
      id,
    );
  return { id, reply: (timeoutMs = 5000) => waitFor(taken, `the reply to ${method}`, timeoutMs) };
}

/** Decodes the base64 of a readFileBytes reply. */
export function replyBytes(reply) {
  return Buffer.from(reply.value.base64, 'base64');
}

/**
 * Polls fn() (sync or async) until it returns something truthy; answers that
 * value, or throws with `what` after timeoutMs.
 */
export async function waitFor(fn, what, timeoutMs = 10000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  let lastError;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (err) {
      lastError = err;
    }
    if (Date.now() >= end) {
      const why = lastError ? ` (last error: ${lastError.message})` : '';
      throw new Error(`timed out waiting for ${what}${why}`);
    }
    await sleep(stepMs);
  }
}

/** The element with this id, once it exists. */
export async function byId(driver, id, timeoutMs = 10000) {
  return waitFor(async () => {
    const found = await driver.findElements(By.id(id));
    return found[0];
  }, `#${id}`, timeoutMs);
}

/** True when an element with this id exists right now. */
export async function exists(driver, id) {
  return (await driver.findElements(By.id(id))).length > 0;
}

export const path = (driver) => driver.executeScript('return location.pathname');

/** Navigates inside the document (history API, as the interface's links do). */
export async function pushPath(driver, to) {
  await driver.executeScript(
    `history.pushState(null, '', arguments[0]); window.dispatchEvent(new PopStateEvent('popstate', { state: null }));`,
    to,
  );
}

export const local = (driver, key) => driver.executeScript('return localStorage.getItem(arguments[0])', key);
