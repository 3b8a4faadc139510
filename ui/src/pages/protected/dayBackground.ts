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

/** Milliseconds from `now` (local time) up to the next local midnight: never 0. */
export function delayToNextMidnight(now: Date): number {
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return midnight.getTime() - now.getTime();
}

/** How often the clock is read to notice a wake from sleep, and how far it may lag before it counts as one. */
export const WAKE_TICK_MS = 30_000;
const WAKE_SLACK_MS = 30_000;

/**
 * Runs `check` whenever the day may have changed: at every full hour (the
 * first one after `delayToNextHour`, logged as it was), at every local
 * midnight, and when the machine wakes from sleep, which shows as the clock
 * having run on much further than a tick. Answers the cancelling.
 */
export function watchDay(check: () => void): () => void {
  let hourTimer: ReturnType<typeof setTimeout> | null = null;
  let hourly: ReturnType<typeof setInterval> | null = null;
  let midnightTimer: ReturnType<typeof setTimeout> | null = null;

  const armMidnight = () => {
    if (midnightTimer !== null) clearTimeout(midnightTimer);
    midnightTimer = setTimeout(() => {
      check();
      armMidnight();
    }, delayToNextMidnight(new Date()));
  };

  const delay = delayToNextHour(new Date());
  console.log(delay);
  hourTimer = setTimeout(() => {
    hourTimer = null;
    hourly = setInterval(check, HOUR_MS);
  }, delay);
  armMidnight();

  let lastTick = Date.now();
  const wakeWatch = setInterval(() => {
    const now = Date.now();
    const slept = now - lastTick > WAKE_TICK_MS + WAKE_SLACK_MS;
    lastTick = now;
    if (!slept) return;
    check();
    armMidnight();
  }, WAKE_TICK_MS);

  return () => {
    if (hourTimer !== null) clearTimeout(hourTimer);
    if (hourly !== null) clearInterval(hourly);
    if (midnightTimer !== null) clearTimeout(midnightTimer);
    clearInterval(wakeWatch);
  };
}
