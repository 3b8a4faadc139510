import { describe, expect, it } from 'vitest';
import { parentFolder } from './parentFolder';

describe('parentFolder', () => {
  it.each([
    ['/home/ana/plan.pdf', '/home/ana'],
    ['/home/ana/Projects/', '/home/ana'],
    ['/plan.pdf', '/'],
    ['/', '/'],
    ['~/plan.pdf', '~/'],
    ['~/docs/a b.txt', '~/docs'],
    ['~/', '~/'],
    ['~', '~/'],
    ['plan.pdf', null],
    ['~ana/plan.pdf', null],
    ['', null],
  ])('%j → %j', (path, parent) => {
    expect(parentFolder(path)).toBe(parent);
  });
});
