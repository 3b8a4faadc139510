// One cloud client per app: the transport it speaks over, the signed-in
// session, the authentication observers and the live subscriptions.
import { FirebaseError } from './errors';
import type { HostEvent, Reply, Transport } from './transport';

/** The signed-in account as the backend reports it. */
export interface SessionRecord {
  uid: string;
  email: string | null;
  refreshToken: string;
}

/**
 * How an app keeps its sign-in between runs. The embedded backend remembers
 * it in its database (one per data directory, committed before the sign-in
 * settles) and hands it back at the next start under a fresh token; the page
 * keeps the token in memory only.
 */
export interface SessionMemory {
  /** Whether sign-ins ask the backend to remember them and the app resumes at start. */
  readonly remember: boolean;
  /** The record an earlier version kept in the page's storage, or null. */
  loadLegacy(): SessionRecord | null;
  /** Forgets that record (the backend has taken or refused it, or a newer sign-in replaced it). */
  removeLegacy(): void;
}

/** Remembers nothing between runs: a sign-in lasts as long as its app. */
export const noSessionMemory: SessionMemory = {
  remember: false,
  loadLegacy: () => null,
  removeLegacy: () => {},
};

/**
 * The app's memory: the backend remembers the sign-in; the record an earlier
 * version kept under `legacyKey` in localStorage is read once so that the
 * backend can take it over. Storage that refuses access has no record.
 */
export function backendSessionMemory(legacyKey: string): SessionMemory {
  const storage = (): Storage | null => {
    try {
      return typeof localStorage === 'undefined' ? null : localStorage;
    } catch {
      return null;
    }
  };
  return {
    remember: true,
    loadLegacy() {
      let text: string | null;
      try {
        text = storage()?.getItem(legacyKey) ?? null;
      } catch {
        return null;
      }
      if (!text) return null;
      try {
        const parsed = JSON.parse(text) as Partial<SessionRecord>;
        if (typeof parsed.uid === 'string' && typeof parsed.refreshToken === 'string') {
          return {
            uid: parsed.uid,
            email: typeof parsed.email === 'string' ? parsed.email : null,
            refreshToken: parsed.refreshToken,
          };
        }
      } catch {
        // A damaged entry holds no session.
      }
      return null;
    },
    removeLegacy() {
      try {
        storage()?.removeItem(legacyKey);
      } catch {
        // Storage that refuses everything holds nothing to offer again either.
      }
    },
  };
}

/** Subscription routing for one transport: ids are unique per connection. */
class Connection {
  private nextSub = 1;
  private readonly routes = new Map<number, (event: HostEvent) => void>();

  constructor(readonly transport: Transport) {
    transport.onEvent((event) => {
      const sub = event.sub;
      if (typeof sub !== 'number') return;
      const route = this.routes.get(sub);
      if (!route) return;
      if (event.event === 'snapshotError') this.routes.delete(sub);
      route(event);
    });
  }

  open(route: (event: HostEvent) => void): number {
    const sub = this.nextSub++;
    this.routes.set(sub, route);
    return sub;
  }

  close(sub: number): void {
    this.routes.delete(sub);
  }
}

const connections = new WeakMap<Transport, Connection>();

function connectionFor(transport: Transport): Connection {
  let c = connections.get(transport);
  if (!c) {
    c = new Connection(transport);
    connections.set(transport, c);
  }
  return c;
}

function errorFromReply(reply: Reply & { ok: false }): FirebaseError {
  const error = reply.error ?? { code: 'internal', message: 'The backend gave no error detail.' };
  return new FirebaseError(String(error.code), String(error.message));
}

function isSessionRecord(value: unknown): value is SessionRecord {
  const v = value as SessionRecord | null;
  return !!v && typeof v.uid === 'string' && typeof v.refreshToken === 'string';
}

export type AuthObserver = (session: SessionRecord | null) => void;

export class Client {
  private session: SessionRecord | null = null;
  private readonly connection: Connection;
  // Each observer first hears the settled state (once), then every change.
  private readonly observers = new Map<AuthObserver, { started: boolean }>();
  private lastNotifiedUid: string | null | undefined = undefined;
  private settled = false;
  /** Settles once the remembered sign-in has been asked of the backend. */
  readonly ready: Promise<void>;

  constructor(
    transport: Transport,
    private readonly memory: SessionMemory,
  ) {
    this.connection = connectionFor(transport);
    this.ready = this.restore();
  }

  get currentSession(): SessionRecord | null {
    return this.session;
  }

  /** Whether sign-ins ask the backend to remember them. */
  get remembers(): boolean {
    return this.memory.remember;
  }

  private async restore(): Promise<void> {
    try {
      await this.resume();
    } catch (err) {
      console.error('Could not restore the remembered sign-in', err instanceof Error ? err.message : '');
    }
    this.settled = true;
    this.lastNotifiedUid = this.session?.uid ?? null;
  }

  private async resume(): Promise<void> {
    if (!this.memory.remember) return;
    const legacy = this.memory.loadLegacy();
    const reply = await this.connection.transport.call({
      method: 'auth.resume',
      args: legacy ? { refreshToken: legacy.refreshToken } : {},
      token: null,
    });
    if (reply.ok) {
      if (isSessionRecord(reply.value)) {
        this.session = {
          uid: reply.value.uid,
          email: reply.value.email ?? null,
          refreshToken: reply.value.refreshToken,
        };
      }
      // The backend took the old record over, or refused it: it is not offered again.
      if (legacy) this.memory.removeLegacy();
    } else if (reply.error && String(reply.error.code).startsWith('auth/')) {
      if (legacy) this.memory.removeLegacy();
    } else if (legacy) {
      // The backend could not be asked: keep the account the old record names,
      // and the record for the next start.
      this.session = legacy;
    }
  }

  private notify(): void {
    if (!this.settled) return;
    const uid = this.session?.uid ?? null;
    if (uid === this.lastNotifiedUid) return;
    this.lastNotifiedUid = uid;
    for (const [observer, state] of [...this.observers]) if (state.started) this.callObserver(observer);
  }

  private callObserver(observer: AuthObserver): void {
    try {
      observer(this.session);
    } catch (err) {
      console.error('Error in an authentication observer', err);
    }
  }

  /** Adds an observer, called once the session is settled and on every change of account. */
  observe(observer: AuthObserver): () => void {
    const state = { started: false };
    this.observers.set(observer, state);
    void this.ready.then(() => {
      if (this.observers.get(observer) !== state) return;
      state.started = true;
      this.callObserver(observer);
    });
    return () => {
      this.observers.delete(observer);
    };
  }

  /**
   * Replaces the session after a sign-in, sign-up or sign-out and tells the
   * observers. The backend already remembers (or forgot) it; an old record in
   * the page's storage is superseded either way.
   */
  setSession(session: SessionRecord | null): void {
    this.session = session;
    this.memory.removeLegacy();
    this.notify();
  }

  /** Sends one cloud call under the current session; resolves with its value, rejects with a FirebaseError. */
  async request(method: string, args: Record<string, unknown>): Promise<unknown> {
    await this.ready;
    const reply = await this.connection.transport.call({ method, args, token: this.session?.refreshToken ?? null });
    if (reply.ok) return reply.value;
    throw errorFromReply(reply);
  }

  /** Opens a subscription id whose events go to `route`. */
  openSubscription(route: (event: HostEvent) => void): number {
    return this.connection.open(route);
  }

  closeSubscription(sub: number): void {
    this.connection.close(sub);
  }

  /** Sends a call without waiting for the session (for unlisten after a cancel). */
  fireAndForget(method: string, args: Record<string, unknown>): void {
    void this.connection.transport.call({ method, args, token: this.session?.refreshToken ?? null });
  }
}
