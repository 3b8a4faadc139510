// The day background: its picture for a template and day, and when the day
// is checked again.
import type { CSSProperties } from 'react';

export const HOUR_MS = 3_600_000;

/** Milliseconds from `now` (local time) up to the next full hour: 1 to 3,600,000, never 0. */
export function delayToNextHour(now: Date): number {
  return HOUR_MS - ((now.getMinutes() * 60 + now.getSeconds()) * 1000 + now.getMilliseconds());
}

/** The day background's address in the UI file store. */
export function dayBackgroundPath(templateId: string, day: number): string {
  return `/templates/${templateId}/images/backgrounds/${day}.jpg`;
}

/** A CSS url() of `address` as one quoted string, whatever characters the address holds. */
export function cssUrl(address: string): string {
  return `url("${address.replace(/["\\\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}")`;
}

/** The container's style: the day background once the user document has arrived, else none. */
export function dayBackgroundStyle(templateId: string | null, day: number): CSSProperties {
  if (templateId === null) return {};
  return { backgroundImage: cssUrl(dayBackgroundPath(templateId, day)) };
}
