// Text folding for the search: what a query and a shortcut's texts are
// compared as. Case and accents are ignored ("Café" and "cafe" fold alike),
// compatibility forms are taken apart (the ligature "ﬁ" folds to "fi"), and
// every run of white space becomes one blank, with none at either end.

const MARKS = /\p{M}+/gu;
const SPACES = /\s+/g;
// eslint-disable-next-line no-control-regex
const ASCII = /^[\x00-\x7f]*$/;

/** `text` folded for comparison. */
export function fold(text: string): string {
  // Lower case first: some capitals lower to a letter and a mark ("İ" to "i̇").
  const lower = text.toLowerCase();
  // Most addresses and paths are plain ASCII, which has nothing to take apart.
  const plain = ASCII.test(lower) ? lower : lower.normalize('NFKD').replace(MARKS, '');
  return plain.replace(SPACES, ' ').trim();
}

/** True for a letter or digit of any script: what words are made of. */
const WORD_CHAR = /[\p{L}\p{N}]/u;

/** True when `at` is where a word begins in `text` (folded): its start, or after a character that is no letter or digit. */
export function isWordStart(text: string, at: number): boolean {
  return at === 0 || !WORD_CHAR.test(text.charAt(at - 1));
}
