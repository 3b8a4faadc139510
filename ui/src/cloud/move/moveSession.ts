// One move of the signed-in user's board between this machine's embedded
// backend and a Firebase project, in either direction, as the sync dialog
// runs it: open the other side, sign in (or create the account) there, copy
// and check, then keep the choice and start again on it.
//
// The other side is opened as its backend's default app, so the sign-in made
// here is the one the program finds after the restart. Nothing is written to
// the configuration file before the copy completed and was checked.
import { cloudApp } from '../client';
import * as local from '../backends/local/index';
import { cloudBackend, type CloudBackend } from '../facade';
import { LOCAL_CONFIG } from '../../configs/firebaseConfig';
import { deploymentConfig, type ChoiceProblem } from '../choice/choice';
import { clearCloudConfig, restartApp, saveCloudConfig, stageCloudConfig } from '../choice/hostCalls';
import { copyBoard, type CloudSide, type CopyOptions, type CopyResult } from './copyBoard';

/** 'up': from this machine into a Firebase project; 'down': the other way. */
export type Direction = 'up' | 'down';

/** The board the dashboard shows now: the facade's backend and its app. */
export function currentSide(): CloudSide {
  return { api: cloudBackend(), app: cloudApp() };
}

/** Stages the configuration `text` for a move (stageCloudConfig): null when taken, else what is wrong. */
export function stage(text: string): Promise<ChoiceProblem | null> {
  return stageCloudConfig(text);
}

/**
 * The Firebase project of the configuration `text` (staged in this run), as
 * the Firebase client's default app. An app of another configuration made by
 * an earlier try is let go first.
 */
export async function openFirebaseSide(text: string): Promise<CloudSide> {
  const fb = await import('../backends/firebase/index');
  const config = deploymentConfig(JSON.parse(text) as Record<string, unknown>);
  const options = { ...config };
  delete options.emulators;
  for (const app of fb.getApps()) {
    if (app.name === '[DEFAULT]' && JSON.stringify(app.options) !== JSON.stringify(options)) await fb.deleteApp(app);
  }
  return { api: fb as unknown as CloudBackend, app: fb.initializeApp(config) as never };
}

/** This machine's embedded backend, as its default app. */
export function openLocalSide(): Promise<CloudSide> {
  return Promise.resolve({ api: local as unknown as CloudBackend, app: local.initializeApp(LOCAL_CONFIG) as never });
}

/** Signs in on `side`, or creates the account there with `create`. Rejects with the backend's error. */
export async function signInOn(side: CloudSide, email: string, password: string, create: boolean): Promise<void> {
  const auth = side.api.getAuth(side.app);
  if (create) await side.api.createUserWithEmailAndPassword(auth, email, password);
  else await side.api.signInWithEmailAndPassword(auth, email, password);
}

/** Copies the board from `source` into `destination` and checks it (copyBoard). */
export function copyInto(source: CloudSide, destination: CloudSide, options: CopyOptions): Promise<CopyResult> {
  return copyBoard(source, destination, options);
}

/**
 * After a checked copy: keeps the choice (the configuration `text` for 'up',
 * none for 'down') and starts again on it.
 */
export async function finishMove(direction: Direction, text: string): Promise<void> {
  if (direction === 'up') await saveCloudConfig(text);
  else await clearCloudConfig();
  await restartApp();
}

/** "Use this machine only": no configuration, and a start on the embedded board. */
export async function useThisMachineOnly(): Promise<void> {
  await clearCloudConfig();
  await restartApp();
}

/** Loads the page again (after staging: the next load may reach the staged project). */
export function reloadPage(): void {
  window.location.reload();
}
