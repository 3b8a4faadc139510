// The host calls that change the cloud choice. None takes effect before the
// program starts again (restartApp), but for staging, which lets the next
// page load reach the staged project.
import { hostCall } from '../../host';
import type { ChoiceProblem } from './choice';

/**
 * Keeps `text` (a Firebase web configuration) for this run, written nowhere:
 * from the next page load on the page may reach that project. Null when it
 * was taken, else what is wrong with it.
 */
export async function stageCloudConfig(text: string): Promise<ChoiceProblem | null> {
  const value = (await hostCall('stageCloudConfig', { text })) as { problem?: unknown } | null;
  const p = value?.problem as { code?: unknown; field?: unknown } | null | undefined;
  if (p === null || p === undefined) return null;
  return { code: typeof p.code === 'string' ? p.code : 'no-choice', field: typeof p.field === 'string' ? p.field : '' };
}

/** Writes `text` as the configuration the next start uses. */
export async function saveCloudConfig(text: string): Promise<void> {
  await hostCall('saveCloudConfig', { text });
}

/** Removes the configuration file: the next start is on the built-in choice. */
export async function clearCloudConfig(): Promise<void> {
  await hostCall('clearCloudConfig');
}

/** Closes the window; the program starts again on the choice the file now holds. */
export async function restartApp(): Promise<void> {
  await hostCall('restartApp');
}
