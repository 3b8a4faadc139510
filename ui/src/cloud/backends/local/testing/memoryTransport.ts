// An in-memory stand-in for the embedded backend, speaking the bridge
// envelope. For unit tests of the local backend's own logic (value mapping,
// session handling, subscription routing); the backend's real behaviour is
// tested against the harness binary.
import type { HostEvent, Reply, Request, Transport } from '../transport';
import type { RestFields } from '../values';

interface Account {
  uid: string;
  email: string;
  password: string;
}

interface Listen {
  kind: 'doc' | 'query';
  path?: string;
  collection?: string;
  where?: { field: string; op: '==' | '!='; value: unknown };
}

export interface MemoryTransport extends Transport {
  readonly requests: Request[];
  /** Live session tokens and their uid. */
  readonly sessions: Map<string, string>;
  /** The token of the remembered session (the database's mark), or null. */
  readonly remembered: () => string | null;
  readonly docs: Map<string, RestFields>;
  readonly objects: Map<string, { base64: string; generation: number }>;
  /** Makes every call answer as if the host could not be reached. */
  offline: boolean;
}

function err(code: string, message: string): { ok: false; error: { code: string; message: string } } {
  return { ok: false, error: { code, message } };
}

export function memoryTransport(): MemoryTransport {
  const accounts = new Map<string, Account>();
  const sessions = new Map<string, string>(); // token -> uid
  const docs = new Map<string, RestFields>();
  const objects = new Map<string, { base64: string; generation: number }>();
  const listens = new Map<number, Listen>();
  const listeners = new Set<(e: HostEvent) => void>();
  const requests: Request[] = [];
  let counter = 0;
  let generation = 0;
  let remembered: string | null = null;

  const emit = (e: HostEvent) => {
    for (const l of [...listeners]) l(e);
  };

  const snapshotFor = (sub: number, listen: Listen): HostEvent => {
    if (listen.kind === 'doc') {
      const fields = docs.get(listen.path!);
      const id = listen.path!.split('/')[1];
      return fields
        ? { event: 'snapshot', sub, exists: true, id, fields }
        : { event: 'snapshot', sub, exists: false, id };
    }
    const out: { id: string; fields: RestFields }[] = [];
    for (const [path, fields] of [...docs].sort(([a], [b]) => (a < b ? -1 : 1))) {
      const [coll, id] = path.split('/');
      if (coll !== listen.collection) continue;
      if (listen.where) {
        const have = JSON.stringify(fields[listen.where.field]);
        const want = JSON.stringify(listen.where.value);
        if (have === undefined) continue;
        if (listen.where.op === '==' ? have !== want : have === want) continue;
      }
      out.push({ id, fields });
    }
    return { event: 'snapshot', sub, docs: out };
  };

  const changed = (path: string) => {
    for (const [sub, l] of listens) {
      if ((l.kind === 'doc' && l.path === path) || (l.kind === 'query' && path.startsWith(`${l.collection}/`))) {
        emit(snapshotFor(sub, l));
      }
    }
  };

  type Answer = { ok: true; value: unknown } | { ok: false; error: { code: string; message: string } };
  const handle = (r: Request): Answer => {
    const a = r.args as Record<string, unknown>;
    const uid = r.token ? sessions.get(r.token) : undefined;
    const newToken = () => `tok-${++counter}-${'x'.repeat(40)}`;
    const newSession = (acc: Account) => {
      const token = newToken();
      sessions.set(token, acc.uid);
      if (a.remember === true) {
        if (remembered) sessions.delete(remembered);
        remembered = token;
      }
      return { ok: true as const, value: { uid: acc.uid, email: acc.email, refreshToken: token } };
    };
    switch (r.method) {
      case 'auth.createUser': {
        const email = String(a.email).toLowerCase();
        if (accounts.has(email))
          return err('auth/email-already-in-use', 'Firebase: Error (auth/email-already-in-use).');
        if (String(a.password).length < 6) {
          return err('auth/weak-password', 'Firebase: Password should be at least 6 characters (auth/weak-password).');
        }
        const acc = { uid: `uid${++counter}`.padEnd(28, '0'), email, password: String(a.password) };
        accounts.set(email, acc);
        return newSession(acc);
      }
      case 'auth.signIn': {
        const acc = accounts.get(String(a.email).toLowerCase());
        if (!acc) return err('auth/user-not-found', 'Firebase: Error (auth/user-not-found).');
        if (acc.password !== a.password) return err('auth/wrong-password', 'Firebase: Error (auth/wrong-password).');
        return newSession(acc);
      }
      case 'auth.restore': {
        const owner = sessions.get(String(a.refreshToken));
        const acc = [...accounts.values()].find((x) => x.uid === owner);
        if (!acc) return err('auth/user-token-expired', 'Firebase: Error (auth/user-token-expired).');
        return { ok: true, value: { uid: acc.uid, email: acc.email, refreshToken: a.refreshToken } };
      }
      case 'auth.resume': {
        if (remembered === null && typeof a.refreshToken === 'string' && sessions.has(a.refreshToken)) {
          remembered = a.refreshToken;
        }
        if (remembered === null) return { ok: true, value: null };
        // A fresh token for the remembered session; the one before stops working.
        const owner = sessions.get(remembered)!;
        sessions.delete(remembered);
        remembered = newToken();
        sessions.set(remembered, owner);
        const acc = [...accounts.values()].find((x) => x.uid === owner)!;
        return { ok: true, value: { uid: acc.uid, email: acc.email, refreshToken: remembered } };
      }
      case 'auth.signOut':
        sessions.delete(String(a.refreshToken));
        if (remembered === a.refreshToken) remembered = null;
        return { ok: true, value: null };
      case 'auth.sendPasswordReset':
        if (!accounts.has(String(a.email).toLowerCase()))
          return err('auth/user-not-found', 'Firebase: Error (auth/user-not-found).');
        return { ok: true, value: null };
      case 'store.get': {
        if (!uid) return err('permission-denied', 'Missing or insufficient permissions.');
        const fields = docs.get(String(a.path));
        const id = String(a.path).split('/')[1];
        return { ok: true, value: fields ? { exists: true, id, fields } : { exists: false, id } };
      }
      case 'store.set': {
        if (!uid) return err('permission-denied', 'Missing or insufficient permissions.');
        const path = String(a.path);
        const incoming = a.fields as RestFields;
        const stored = docs.get(path);
        if (a.mustExist && !stored) return err('not-found', `No document to update: ${path}`);
        docs.set(path, a.merge || a.mustExist ? { ...(stored ?? {}), ...incoming } : incoming);
        changed(path);
        return { ok: true, value: null };
      }
      case 'store.delete':
        if (!uid) return err('permission-denied', 'Missing or insufficient permissions.');
        docs.delete(String(a.path));
        changed(String(a.path));
        return { ok: true, value: null };
      case 'store.listenDoc':
      case 'store.listenQuery': {
        if (!uid) return err('permission-denied', 'Missing or insufficient permissions.');
        const sub = Number(a.sub);
        const listen: Listen =
          r.method === 'store.listenDoc'
            ? { kind: 'doc', path: String(a.path) }
            : { kind: 'query', collection: String(a.collection), where: a.where as Listen['where'] };
        listens.set(sub, listen);
        emit(snapshotFor(sub, listen));
        return { ok: true, value: null };
      }
      case 'store.unlisten':
        listens.delete(Number(a.sub));
        return { ok: true, value: null };
      case 'storage.upload':
        if (!uid)
          return err('storage/unauthorized', 'Firebase Storage: User does not have permission (storage/unauthorized)');
        objects.set(String(a.path), { base64: String(a.base64), generation: ++generation });
        return { ok: true, value: { fullPath: a.path } };
      case 'storage.download': {
        const o = objects.get(String(a.path));
        if (!o)
          return err(
            'storage/object-not-found',
            `Firebase Storage: Object '${String(a.path)}' does not exist. (storage/object-not-found)`,
          );
        return { ok: true, value: { base64: o.base64, contentType: 'image/png', generation: String(o.generation) } };
      }
      default:
        return err('host/bad-request', `Unknown method ${r.method}`);
    }
  };

  const transport: MemoryTransport = {
    requests,
    sessions,
    remembered: () => remembered,
    docs,
    objects,
    offline: false,
    async call(r) {
      requests.push(structuredClone(r));
      await Promise.resolve();
      if (transport.offline) return { id: null, ...err('host/no-bridge', 'No answer from the native host.') } as Reply;
      return { id: requests.length, ...handle(r) } as Reply;
    },
    onEvent(l) {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  };
  return transport;
}
