// The page's side of the native host bridge. The host's bridge script lives in
// its own script world and listens on this document; requests go out as
// `orvanti-host-call` events, replies come back as `orvanti-host-reply` events
// with the same id, and unsolicited host events as `orvanti-host-event`.
//
// This is the only module that dispatches or listens to those events.

/** One request as it travels over the bridge (the id is added here). */
export interface BridgeRequest {
  method: string;
  args: Record<string, unknown>;
  token?: string | null;
}

export interface BridgeError {
  code: string;
  message: string;
}

export type BridgeReply =
  { id: number | null; ok: true; value: unknown } | { id: number | null; ok: false; error: BridgeError };

/** An event pushed by the host (snapshots and the like). */
export interface HostEvent {
  event: string;
  [member: string]: unknown;
}

export const CALL_EVENT = 'orvanti-host-call';
export const REPLY_EVENT = 'orvanti-host-reply';
export const HOST_EVENT = 'orvanti-host-event';

/**
 * How long a call that no bridge script took waits before it gives up. A call
 * the bridge script took (it cancelled the call event) waits as long as the
 * host needs (a file chooser may stay open for minutes; the host answers every
 * call it took).
 */
export const NO_BRIDGE_TIMEOUT_MS = 3000;

/**
 * The largest request the host accepts: 32 MiB of UTF-8, the whole envelope as
 * sent (the host's kMaxEnvelopeBytes). A larger one is refused here, before it
 * is sent.
 */
export const MAX_REQUEST_BYTES = 32 * 1024 * 1024;

/** Whether `text` is over MAX_REQUEST_BYTES of UTF-8; counted only when it may be. */
function overRequestCap(text: string): boolean {
  // Each UTF-16 unit is 1 to 3 bytes of UTF-8 (a surrogate pair, two units, is 4).
  if (text.length > MAX_REQUEST_BYTES) return true;
  if (text.length * 3 <= MAX_REQUEST_BYTES) return false;
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    bytes += unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xd800 && unit < 0xe000) ? 2 : 3;
  }
  return bytes > MAX_REQUEST_BYTES;
}

interface Pending {
  resolve: (reply: BridgeReply) => void;
  /** Whether the bridge script cancelled the call event, i.e. a host took it. */
  accepted: boolean;
  /** The no-bridge timeout; only a call nobody accepted has one. */
  timer: ReturnType<typeof setTimeout> | undefined;
}

let nextId = 1;
let installedOn: Document | null = null;
const pending = new Map<number, Pending>();
const eventListeners = new Set<(event: HostEvent) => void>();

function parseDetail(detail: unknown): unknown {
  if (typeof detail !== 'string') return undefined;
  try {
    return JSON.parse(detail);
  } catch {
    return undefined;
  }
}

function onReply(event: Event): void {
  const reply = parseDetail((event as CustomEvent).detail) as BridgeReply | undefined;
  if (!reply || typeof reply !== 'object' || typeof reply.id !== 'number') return;
  const entry = pending.get(reply.id);
  if (!entry) return;
  pending.delete(reply.id);
  if (entry.timer !== undefined) clearTimeout(entry.timer);
  entry.resolve(reply);
}

function onEvent(event: Event): void {
  const hostEvent = parseDetail((event as CustomEvent).detail) as HostEvent | undefined;
  if (!hostEvent || typeof hostEvent !== 'object' || typeof hostEvent.event !== 'string') return;
  for (const listener of [...eventListeners]) {
    try {
      listener(hostEvent);
    } catch (err) {
      console.error('Error in a host event listener', err);
    }
  }
}

function install(): void {
  if (installedOn === document) return;
  installedOn = document;
  document.addEventListener(REPLY_EVENT, onReply);
  document.addEventListener(HOST_EVENT, onEvent);
}

function inSubFrame(): boolean {
  try {
    return window !== window.top;
  } catch {
    // A cross-origin parent makes window.top inaccessible: certainly a sub-frame.
    return true;
  }
}

function failure(id: number, code: string, message: string): BridgeReply {
  return { id, ok: false, error: { code, message } };
}

/**
 * Sends one request and settles with the host's reply (a reply with ok false is
 * a value, not a rejection). Never hangs when there is no host: a call the
 * bridge script did not take settles with a host/no-bridge failure after
 * NO_BRIDGE_TIMEOUT_MS (unless a reply for it comes first). In a sub-frame the
 * reply is host/sub-frame at once. A request over MAX_REQUEST_BYTES is not sent:
 * its reply is host/bad-request at once.
 */
export function bridgeRequest(request: BridgeRequest): Promise<BridgeReply> {
  const id = nextId++;
  if (inSubFrame()) {
    return Promise.resolve(
      failure(id, 'host/sub-frame', 'Host calls are only available to the main frame of the app.'),
    );
  }
  const envelope: Record<string, unknown> = { id, method: request.method, args: request.args };
  if (request.token !== undefined) envelope.token = request.token;
  const text = JSON.stringify(envelope);
  if (overRequestCap(text)) {
    return Promise.resolve(
      failure(
        id,
        'host/bad-request',
        `The request "${request.method}" is larger than the ${MAX_REQUEST_BYTES / (1024 * 1024)} MiB the host accepts.`,
      ),
    );
  }
  install();
  return new Promise<BridgeReply>((resolve) => {
    const entry: Pending = { resolve, accepted: false, timer: undefined };
    pending.set(id, entry);
    const call = new CustomEvent(CALL_EVENT, { detail: text, cancelable: true });
    // The bridge script cancels the event to say it took the call. Only then is
    // a reply certain; whatever earlier calls or events showed, a call nobody
    // took must not wait forever.
    entry.accepted = !document.dispatchEvent(call);
    if (!entry.accepted && pending.has(id)) {
      entry.timer = setTimeout(() => {
        if (!pending.delete(id)) return;
        resolve(
          failure(
            id,
            'host/no-bridge',
            `No answer from the native host to "${request.method}": the page is not running inside the Orvanti app.`,
          ),
        );
      }, NO_BRIDGE_TIMEOUT_MS);
    }
  });
}

/** Registers a listener for host events; returns the function that removes it. */
export function onHostEvent(listener: (event: HostEvent) => void): () => void {
  install();
  eventListeners.add(listener);
  return () => {
    eventListeners.delete(listener);
  };
}

/** Test hook: forgets every pending call and event listener. */
export function resetBridgeForTests(): void {
  for (const entry of pending.values()) if (entry.timer !== undefined) clearTimeout(entry.timer);
  pending.clear();
  eventListeners.clear();
}
