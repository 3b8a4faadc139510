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

/** Where the remembered sign-in is kept between runs. */
export interface SessionStore {
  load(): SessionRecord | null;
  save(record: SessionRecord | null): void;
}

/**
 * localStorage when the page has it (the web view's durable storage), else
 * memory only. A save the storage refuses (full, disabled) is not an error:
 * the sign-in then lasts for this run only.
 */
export function defaultSessionStore(key: string): SessionStore {
  let memory: SessionRecord | null = null;
  const storage = typeof localStorage === 'undefined' ? null : localStorage;
  return {
    load() {
      if (!storage) return memory;
      const text = storage.getItem(key);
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
        // A damaged entry is a signed-out state.
      }
      return null;
    },
    save(record) {
      if (!storage) {
        memory = record;
        return;
      }
      try {
        if (record) storage.setItem(key, JSON.stringify(record));
        else storage.removeItem(key);
      } catch {
        // An older entry, maybe of another account, must not come back at the next start.
        try {
          storage.removeItem(key);
        } catch {
          // Storage that refuses everything keeps nothing either.
        }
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
  /** Settles once the remembered sign-in has been checked with the backend. */
  readonly ready: Promise<void>;

  constructor(
    transport: Transport,
    private readonly store: SessionStore,
  ) {
    this.connection = connectionFor(transport);
    this.ready = this.restore();
  }

  get currentSession(): SessionRecord | null {
    return this.session;
  }

  private async restore(): Promise<void> {
    try {
      await this.checkStoredSession();
    } catch (err) {
      console.error('Could not restore the remembered sign-in', err instanceof Error ? err.message : '');
    }
    this.settled = true;
    this.lastNotifiedUid = this.session?.uid ?? null;
  }

  private async checkStoredSession(): Promise<void> {
    const stored = this.store.load();
    if (stored) {
      const reply = await this.connection.transport.call({
        method: 'auth.restore',
        args: { refreshToken: stored.refreshToken },
        token: stored.refreshToken,
      });
      if (reply.ok && isSessionRecord(reply.value)) {
        this.session = {
          uid: reply.value.uid,
          email: reply.value.email ?? null,
          refreshToken: reply.value.refreshToken,
        };
        this.store.save(this.session);
      } else if (!reply.ok && reply.error && String(reply.error.code).startsWith('auth/')) {
        // The backend rejected the remembered session: signed out.
        this.store.save(null);
      } else {
        // The backend could not be asked: keep the remembered account.
        this.session = stored;
      }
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

  /** Replaces the session after a sign-in, sign-up or sign-out and tells the observers. */
  setSession(session: SessionRecord | null): void {
    this.session = session;
    try {
      this.store.save(session);
    } catch {
      // The session is in memory and stands for this run; only remembering it failed.
    }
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
