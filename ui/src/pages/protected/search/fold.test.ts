import { describe, expect, it } from 'vitest';
import { fold, isWordStart } from './fold';

describe('fold', () => {
  it.each([
    ['Café', 'cafe'],
    ['CAFÉ', 'cafe'],
    // The same letter written as e and a combining accent.
    ['Cafe\u0301', 'cafe'],
    ['Ñandú Åse Øre', 'nandu ase øre'],
    ['İstanbul', 'istanbul'],
    ['ﬁcha', 'ficha'],
    ['Ｗｏｒｋ', 'work'],
    ['  two\u00a0\twords \n', 'two words'],
    ['/home/Ana/Docs', '/home/ana/docs'],
    ['', ''],
  ])('%j folds to %j', (text, folded) => {
    expect(fold(text)).toBe(folded);
  });

  it.each([
    ['mi cafe', 0, true],
    ['mi cafe', 3, true],
    ['mi cafe', 4, false],
    ['informe-final', 8, true],
    ['cafe.txt', 5, true],
    ['ano2024', 3, false],
  ])('in %j a word begins at %i: %s', (text, at, starts) => {
    expect(isWordStart(text, at)).toBe(starts);
  });
});
