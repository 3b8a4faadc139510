import { describe, expect, it } from 'vitest';
import type { KindName } from '../model';
import { shortcutAddress, type AddressCheck } from './address';

describe('the address a shortcut stores', () => {
  const cases: [KindName, string, AddressCheck][] = [
    ['links', 'example.org', { url: 'https://example.org' }],
    ['links', 'www.example.org/a?b=1#c', { url: 'https://www.example.org/a?b=1#c' }],
    ['links', 'localhost:8080/x', { url: 'https://localhost:8080/x' }],
    ['links', 'example.org:443', { url: 'https://example.org:443' }],
    ['links', 'https://example.org', { url: 'https://example.org' }],
    ['links', 'HTTP://Example.org/A', { url: 'HTTP://Example.org/A' }],
    ['links', 'mailto:ana@example.com', { url: 'mailto:ana@example.com' }],
    ['links', 'ftp://files.example.org', { url: 'ftp://files.example.org' }],
    ['links', '', { problem: 'empty' }],
    ['folders', '/abs/Music', { url: '/abs/Music' }],
    ['folders', '~/x', { url: '~/x' }],
    ['folders', '~', { url: '~' }],
    ['folders', 'x/y', { problem: 'relative' }],
    ['folders', '~ana/x', { problem: 'relative' }],
    ['archivos', '/abs/cv.pdf', { url: '/abs/cv.pdf' }],
    ['archivos', '~/cv.pdf', { url: '~/cv.pdf' }],
    ['archivos', 'cv.pdf', { problem: 'relative' }],
    ['archivos', './cv.pdf', { problem: 'relative' }],
    ['archivos', '', { problem: 'empty' }],
  ];
  it.each(cases)('%s %j', (kind, typed, stored) => {
    expect(shortcutAddress(kind, typed)).toEqual(stored);
  });
});
