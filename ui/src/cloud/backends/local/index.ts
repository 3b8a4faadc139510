// The local backend: the cloud client's operations over the embedded backend
// of the native host. Names and shapes follow the Firebase modular SDK, so the
// facade can re-export either backend; the facade names what screens use.
export * from './app';
export * from './auth';
export * from './firestore';
export * from './storage';
export * from './timestamp';
export * from './errors';
// Both the auth and the document modules define it, as the SDK's do.
export type { Unsubscribe } from './firestore';

// Local-only: how tests connect the client to the harness binary.
export { backendSessionMemory, noSessionMemory } from './client';
export type { SessionMemory } from './client';
export type { Transport } from './transport';
