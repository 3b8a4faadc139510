// The way the local backend reaches the embedded backend: the host bridge in
// the app, a child process in tests (transport-process.ts), an in-memory fake
// in unit tests. Requests and replies follow docs/bridge-protocol.md.
import { bridgeRequest, onHostEvent } from '../../../host/bridge';
import type { BridgeReply, BridgeRequest, HostEvent } from '../../../host/bridge';

export type { BridgeReply as Reply, BridgeRequest as Request, HostEvent };

export interface Transport {
  /**
   * Sends one request; settles with the reply (ok or not). Must never reject:
   * a transport failure is a reply with ok false and a code of its own.
   * Requests are delivered in the order of the calls, and every event caused
   * by a request is delivered to the listeners before its reply settles.
   */
  call(request: BridgeRequest): Promise<BridgeReply>;
  /** Registers a listener for events; returns the function that removes it. */
  onEvent(listener: (event: HostEvent) => void): () => void;
}

/** The transport of the app: the native host's bridge. */
export const hostBridgeTransport: Transport = { call: bridgeRequest, onEvent: onHostEvent };
