import { describe, expect, it } from 'vitest';
import { cssUrl, dayBackgroundPath, delayToNextHour } from './dayBackground';

describe('delayToNextHour', () => {
  const at = (h: number, m: number, s: number, ms: number) => new Date(2026, 11, 4, h, m, s, ms);
  it.each([
    [at(10, 30, 0, 0), 1_800_000],
    [at(10, 0, 0, 0), 3_600_000],
    [at(10, 59, 59, 999), 1],
    [at(23, 0, 0, 1), 3_599_999],
    [at(0, 15, 30, 250), 2_669_750],
  ])('%s → %i ms', (now, delay) => {
    expect(delayToNextHour(now)).toBe(delay);
  });
});

describe('the day background', () => {
  it('names the template and the day without a leading zero', () => {
    expect(dayBackgroundPath('12', 5)).toBe('/templates/12/images/backgrounds/5.jpg');
    expect(dayBackgroundPath('0', 31)).toBe('/templates/0/images/backgrounds/31.jpg');
  });

  it.each([
    ['/templates/0/images/backgrounds/4.jpg', 'url("/templates/0/images/backgrounds/4.jpg")'],
    ['/templates/a")";x/1.jpg', 'url("/templates/a\\22 )\\22 ;x/1.jpg")'],
    ['/templates/a\\b\nc/1.jpg', 'url("/templates/a\\5c b\\a c/1.jpg")'],
  ])('keeps %j one CSS string', (address, css) => {
    expect(cssUrl(address)).toBe(css);
  });
});
