// Puts the backend of this run behind the facade before a test file is read,
// so that values a file makes while it is collected (timestamps in a case
// table) are of that backend's own types.
import { installCloudBackend } from '../facade';

if (process.env.ORVANTI_CONTRACT_BACKEND === 'firebase') {
  installCloudBackend(await import('../backends/firebase/index'));
}
