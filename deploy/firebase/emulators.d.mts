// Types of what emulators.mjs exports (it is also the script that starts the
// emulators; importing it starts nothing).

export interface EmulatorPorts {
  auth: number;
  firestore: number;
  /** null or absent: no Storage emulator in the configuration. */
  storage?: number | null;
  /** Defaults to 127.0.0.1, where the script starts the emulators. */
  host?: string;
  /** Defaults to ORVANTI_EMULATOR_PROJECT, else demo-orvanti. */
  project?: string;
}

export function emulatorWebConfig(ports: EmulatorPorts): Record<string, unknown>;
