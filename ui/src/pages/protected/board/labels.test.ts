import { describe, expect, it } from 'vitest';
import { cutCategoryName, cutLabel } from './labels';

// U+1F600 is two UTF-16 code units.
const FACE = '\u{1F600}';

describe('cutCategoryName', () => {
  it.each([
    ['a'.repeat(15), 'a'.repeat(15), false],
    ['a'.repeat(16), 'a'.repeat(15) + '...', true],
    ['a'.repeat(13) + FACE, 'a'.repeat(13) + FACE, false],
    ['a'.repeat(14) + FACE, 'a'.repeat(14) + '\uD83D...', true],
    ['', '', false],
  ])('%j shows as %j (cut: %s)', (name, text, cut) => {
    expect(cutCategoryName(name)).toEqual({ text, cut });
  });
});

describe('cutLabel', () => {
  it.each([
    ['abcdefgh', 'abcdefgh'],
    ['abcdefghi', 'abcdef...'],
    ['abcdef' + FACE, 'abcdef' + FACE],
    ['abcde' + FACE + 'x', 'abcde' + FACE + 'x'],
    ['abcde' + FACE + 'xy', 'abcde\uD83D...'],
    ['', ''],
  ])('%j shows as %j', (label, shown) => {
    expect(cutLabel(label)).toBe(shown);
  });
});
