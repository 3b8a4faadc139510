/// <reference types="vite/client" />

/** The Firebase web configuration chosen at build time, or null for the local backend. */
declare const __ORVANTI_FIREBASE_CONFIG__: Record<string, string> | null;

/** The favicon lookup service's base address chosen at build time, without a trailing slash. */
declare const __ORVANTI_FAVICON_BASE__: string;
