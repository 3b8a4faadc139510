import { describe, expect, it } from 'vitest';
import { PathChecks } from './pathChecks';

const NONE: ReadonlySet<string> = new Set();

describe('PathChecks', () => {
  it('asks only about the paths nobody has asked about, and forgets those that leave the lists', () => {
    const known = new PathChecks();
    known.setPaths(['/a', '/b']);
    expect(known.unasked()).toEqual(['/a', '/b']);
    const first = known.begin(['/a', '/b']);
    known.setPaths(['/a', '/b', '/c']);
    expect(known.unasked()).toEqual(['/c']);
    known.answer(first, ['/a', '/b'], [true, false]);
    expect([...known.missing(NONE)]).toEqual(['/b']);
    // "/b" leaves and comes back: checked afresh, not missing until then.
    known.setPaths(['/a', '/c']);
    known.setPaths(['/a', '/b', '/c']);
    expect(known.unasked()).toEqual(['/b', '/c']);
    expect([...known.missing(NONE)]).toEqual([]);
  });

  it.each([
    ['the older answer comes last', ['later', 'earlier']],
    ['the newer answer comes last', ['earlier', 'later']],
  ] as const)('a path asked again: only the newer check counts (%s)', (_name, order) => {
    const known = new PathChecks();
    known.setPaths(['/a', '/b']);
    const checks = { earlier: known.begin(['/a', '/b']), later: known.begin(['/a']) };
    const answers = { earlier: [true, true], later: [false] };
    const asked = { earlier: ['/a', '/b'], later: ['/a'] };
    for (const which of order) known.answer(checks[which], asked[which], answers[which]);
    // The earlier check still answers for "/b", which no later check asked about.
    expect(known.missing(NONE).has('/a')).toBe(true);
    expect(known.missing(NONE).has('/b')).toBe(false);
    expect(known.unasked()).toEqual([]);
  });

  it('an answer for a path that left the lists meanwhile is not kept', () => {
    const known = new PathChecks();
    known.setPaths(['/a']);
    const check = known.begin(['/a']);
    known.setPaths([]);
    known.answer(check, ['/a'], [false]);
    known.setPaths(['/a']);
    expect(known.missing(NONE).size).toBe(0);
    expect(known.unasked()).toEqual(['/a']);
  });

  it('a check without an answer leaves its unanswered paths to be asked again, and keeps earlier answers', () => {
    const known = new PathChecks();
    known.setPaths(['/a']);
    known.answer(known.begin(['/a']), ['/a'], [false]);
    known.setPaths(['/a', '/b']);
    known.failed(known.begin(['/a', '/b']), ['/a', '/b']);
    expect(known.unasked()).toEqual(['/b']);
    expect([...known.missing(NONE)]).toEqual(['/a']);
  });

  it('answers the same set while the missing paths stay the same', () => {
    const known = new PathChecks();
    known.setPaths(['/a', '/b']);
    known.answer(known.begin(['/a', '/b']), ['/a', '/b'], [false, true]);
    const first = known.missing(NONE);
    known.setPaths(['/a', '/b', '/c']);
    known.answer(known.begin(['/c']), ['/c'], [true]);
    expect(known.missing(first)).toBe(first);
    known.answer(known.begin(['/b']), ['/b'], [false]);
    expect([...known.missing(first)]).toEqual(['/a', '/b']);
  });
});
