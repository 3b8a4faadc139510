// The backend contract suite: the same facade-level cases against the local
// backend (the harness binary) or the Firebase SDK on the emulators, chosen by
// ORVANTI_CONTRACT_BACKEND=local|firebase. scripts/tests.d/40-contract runs both.
import { defineConfig } from 'vitest/config';

const backend = process.env.ORVANTI_CONTRACT_BACKEND ?? 'local';
if (backend !== 'local' && backend !== 'firebase') {
  throw new Error(`ORVANTI_CONTRACT_BACKEND must be local or firebase, not ${backend}`);
}

export default defineConfig({
  define: {
    __ORVANTI_FIREBASE_CONFIG__: 'null',
  },
  test: {
    name: `contract:${backend}`,
    environment: 'node',
    include: ['src/cloud/contract/**/*.contract.test.ts'],
    // Against the emulators: empty them, seed the templates, warm up (once).
    globalSetup: ['src/cloud/contract/globalSetup.ts'],
    setupFiles: ['src/cloud/contract/installBackend.ts'],
    // The Firestore emulator's streams to the SDK's Node client have been seen
    // to carry corrupted frames ("Received message larger than max") when
    // several files talk to it at once; its files run one after another.
    fileParallelism: backend === 'local',
    testTimeout: 30000,
    hookTimeout: 60000,
    restoreMocks: true,
  },
});
