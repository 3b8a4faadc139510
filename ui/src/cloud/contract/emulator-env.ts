// The emulators' addresses, as deploy/firebase/emulators.mjs prints them
// (ORVANTI_EMULATOR_AUTH / _FIRESTORE / _STORAGE, each HOST:PORT), and the web
// configuration that points the Firebase backend at them.
import { emulatorWebConfig } from '../../../../deploy/firebase/emulators.mjs';

/** The value of an emulator variable; throws, saying how to get it, when unset. */
export function requireEmulatorEnv(name: string): string {
  const v = process.env[name];
  if (!v)
    throw new Error(
      `${name} is not set: start the emulators with deploy/firebase/emulators.mjs and export what it prints`,
    );
  return v;
}

function hostPort(text: string): { host: string; port: number } {
  const i = text.lastIndexOf(':');
  return { host: text.slice(0, i), port: Number(text.slice(i + 1)) };
}

/** The web configuration for the emulators (the Firebase backend connects to `emulators`). */
export function emulatorConfig(): Record<string, unknown> {
  const auth = hostPort(requireEmulatorEnv('ORVANTI_EMULATOR_AUTH'));
  const firestore = hostPort(requireEmulatorEnv('ORVANTI_EMULATOR_FIRESTORE'));
  const storage = process.env.ORVANTI_EMULATOR_STORAGE;
  // The script starts all of them on one host.
  return emulatorWebConfig({
    host: firestore.host,
    auth: auth.port,
    firestore: firestore.port,
    storage: storage ? hostPort(storage).port : null,
  });
}
