// Opens the interface on the cloud the host chose: reads the choice, loads
// the Firebase client (a chunk of its own) only when a Firebase project is
// chosen, installs it behind the facade and makes its record the one every
// screen opens the client with. Runs once, before the first drawing.
import { setCloudConfig } from '../../configs/firebaseConfig';
import { installCloudBackend } from '../facade';
import { choiceFrom, fetchChoiceDocument, type CloudChoice } from './choice';

let running: CloudChoice = { backend: 'local' };
let staged: string | null = null;

export async function startCloud(): Promise<CloudChoice> {
  const document = await fetchChoiceDocument();
  const choice = choiceFrom(document, __ORVANTI_FIREBASE_CONFIG__);
  running = choice;
  const s = (document as { staged?: unknown } | null)?.staged;
  staged = typeof s === 'string' && s !== '' ? s : null;
  if (choice.backend !== 'firebase') return choice;
  try {
    installCloudBackend(await import('../backends/firebase/index'));
  } catch {
    running = { backend: 'unusable', file: choice.file ?? '', problem: { code: 'load-failed', field: '' } };
    return running;
  }
  setCloudConfig(choice.config);
  return choice;
}

/** The choice this run started on. */
export function runningChoice(): CloudChoice {
  return running;
}

/** The configuration text staged for a move in this run (stageCloudConfig), or null. */
export function stagedCloudConfig(): string | null {
  return staged;
}
