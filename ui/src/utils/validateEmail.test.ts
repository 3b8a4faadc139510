import { describe, expect, it } from 'vitest';
import { trimEmail, validateEmail } from './validateEmail';

describe('validateEmail', () => {
  // [address as typed, accepted]
  const cases: [string, boolean][] = [
    ['ana@example.com', true],
    ['first.last@mail.example.org', true],
    ['user+tag@example.co', true],
    ['UPPER@EXAMPLE.COM', true],
    ['a-b@sub-domain.example-1.com', true],
    ['x@-leading-hyphen.com', true],
    // No full stop in the domain.
    ['ana@localhost', false],
    ['ana@example', false],
    // The last label must be at least two ASCII letters.
    ['ana@example.c', false],
    ['ana@example.c0m', false],
    ['ana@example.123', false],
    ['ana@example.com.', false],
    // Bracketed IPv4 domains: four groups of one to three digits, values unchecked.
    ['ana@[192.168.0.1]', true],
    ['ana@[999.0.0.1]', true],
    ['ana@[1.2.3]', false],
    ['ana@[1.2.3.4', false],
    ['ana@[1.2.3.4444]', false],
    ['ana@1.2.3.4', false],
    // Quoted local parts take anything between the quotes, but not nothing.
    ['"ana maria"@example.com', true],
    ['"a@b"@example.com', true],
    ['""@example.com', false],
    // Unquoted local parts: runs joined by single full stops, no blanks or specials.
    ['.ana@example.com', false],
    ['ana.@example.com', false],
    ['an..a@example.com', false],
    ['an a@example.com', false],
    ['an,a@example.com', false],
    ['ana@@example.com', false],
    ['ana@exa mple.com', false],
    // Leading and trailing blanks and line breaks are removed before the test; inner ones are not.
    ['  ana@example.com  ', true],
    ['\n\tana@example.com\r\n', true],
    ['ana@example.com\nx', false],
    ['ana\n@example.com', false],
    // A no-break space is not ASCII white space: it is neither trimmed nor allowed.
    ['\u00a0ana@example.com', false],
    // Letters outside ASCII: allowed in the local part, not in the domain.
    ['ñandú@example.com', true],
    ['josé@correo.es', true],
    ['ana@exámple.com', false],
    ['ana@example.españa', false],
    // Nothing, or only blanks.
    ['', false],
    ['   ', false],
    ['ana', false],
    ['@example.com', false],
  ];

  it.each(cases)('%j -> %s', (address, accepted) => {
    expect(validateEmail(address)).toBe(accepted);
  });
});

describe('trimEmail', () => {
  it.each([
    ['  ana@example.com \n', 'ana@example.com'],
    ['\t\f\rana@example.com', 'ana@example.com'],
    ['ana @ example.com', 'ana @ example.com'],
    ['\u00a0ana@example.com\u00a0', '\u00a0ana@example.com\u00a0'],
    ['', ''],
  ])('%j -> %j', (value, trimmed) => {
    expect(trimEmail(value)).toBe(trimmed);
  });
});
