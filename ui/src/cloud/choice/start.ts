// Opens the interface on the cloud the host chose: reads the choice, loads
// the Firebase client (a chunk of its own) only when a Firebase project is
// chosen, installs it behind the facade and makes its record the one every
// screen opens the client with. Runs once, before the first drawing.
import { setCloudConfig } from '../../configs/firebaseConfig';
import { installCloudBackend } from '../facade';
import { choiceFrom, fetchChoiceDocument, type CloudChoice } from './choice';

export async function startCloud(): Promise<CloudChoice> {
  const choice = choiceFrom(await fetchChoiceDocument(), __ORVANTI_FIREBASE_CONFIG__);
  if (choice.backend !== 'firebase') return choice;
  try {
    installCloudBackend(await import('../backends/firebase/index'));
  } catch {
    return { backend: 'unusable', file: choice.file ?? '', problem: { code: 'load-failed', field: '' } };
  }
  setCloudConfig(choice.config);
  return choice;
}
