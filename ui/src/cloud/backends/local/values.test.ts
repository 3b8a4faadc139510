import { describe, expect, it } from 'vitest';
import { FirebaseError } from './errors';
import { Timestamp } from './timestamp';
import { fromRestFields, fromRestValue, toRestFields, toRestValue, type RestValue } from './values';

describe('JS value -> REST value', () => {
  const cases: [string, unknown, RestValue][] = [
    ['integer', 42, { integerValue: '42' }],
    ['negative integer', -7, { integerValue: '-7' }],
    ['zero', 0, { integerValue: '0' }],
    ['negative zero is a double', -0, { doubleValue: -0 }],
    ['fraction', 1.5, { doubleValue: 1.5 }],
    ['integral but unsafe', 2 ** 53, { doubleValue: 2 ** 53 }],
    ['largest safe integer', Number.MAX_SAFE_INTEGER, { integerValue: '9007199254740991' }],
    ['NaN', NaN, { doubleValue: 'NaN' }],
    ['-Infinity', -Infinity, { doubleValue: '-Infinity' }],
    ['string', 'Click para editar', { stringValue: 'Click para editar' }],
    ['empty string', '', { stringValue: '' }],
    ['boolean', false, { booleanValue: false }],
    ['null', null, { nullValue: null }],
    ['Date', new Date('2026-12-31T05:00:00.123Z'), { timestampValue: '2026-12-31T05:00:00.123000Z' }],
    [
      'Timestamp keeps microseconds',
      new Timestamp(1798693200, 123456789),
      { timestampValue: '2026-12-31T05:00:00.123456Z' },
    ],
    ['Timestamp before 1970', new Timestamp(-1, 0), { timestampValue: '1969-12-31T23:59:59.000000Z' }],
    ['empty map', {}, { mapValue: { fields: {} } }],
    ['empty array', [], { arrayValue: { values: [] } }],
    [
      'nested map with an array',
      { settings: { lang: 'es', ids: [1, 'a', 2.5] } },
      {
        mapValue: {
          fields: {
            settings: {
              mapValue: {
                fields: {
                  lang: { stringValue: 'es' },
                  ids: { arrayValue: { values: [{ integerValue: '1' }, { stringValue: 'a' }, { doubleValue: 2.5 }] } },
                },
              },
            },
          },
        },
      },
    ],
    ['array of maps', [{ a: 1 }], { arrayValue: { values: [{ mapValue: { fields: { a: { integerValue: '1' } } } }] } }],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    expect(toRestValue(input)).toStrictEqual(expected);
  });
});

describe('values the store cannot hold', () => {
  class Custom {
    x = 1;
  }
  const cases: [string, unknown, RegExp][] = [
    ['undefined field', { a: undefined }, /undefined \(found in field a\)/],
    ['undefined inside a map', { a: { b: undefined } }, /found in field a\.b/],
    ['function', { f: () => 1 }, /function/],
    ['nested array', { a: [[1]] }, /Nested arrays/],
    ['class instance', { c: new Custom() }, /custom Custom object/],
    ['symbol', { s: Symbol('x') }, /symbol/],
    ['bigint', { n: 1n }, /bigint/],
    ['invalid Date', { d: new Date(NaN) }, /Invalid Date/],
    ['empty field name', { '': 1 }, /empty/],
  ];
  it.each(cases)('%s is refused with invalid-argument', (_name, data, message) => {
    let caught: unknown;
    try {
      toRestFields(data as Record<string, unknown>);
    } catch (e) {
      caught = e;
    }
    expect(caught).toBeInstanceOf(FirebaseError);
    expect((caught as FirebaseError).code).toBe('invalid-argument');
    expect((caught as FirebaseError).message).toMatch(message);
  });

  it.each([[null], [[1, 2]], ['text'], [new Date()]])('document data %j is not an object', (data) => {
    expect(() => toRestFields(data as never)).toThrow(FirebaseError);
  });
});

describe('REST value -> JS value', () => {
  const cases: [string, RestValue, unknown][] = [
    ['integer text', { integerValue: '42' }, 42],
    ['double', { doubleValue: 0.25 }, 0.25],
    ['double NaN', { doubleValue: 'NaN' }, NaN],
    ['map without fields member', { mapValue: {} }, {}],
    ['array without values member', { arrayValue: {} }, []],
    ['null', { nullValue: null }, null],
    [
      'timestamp with an offset',
      { timestampValue: '2026-12-31T06:00:00.5+01:00' },
      new Timestamp(1798693200, 500000000),
    ],
    ['timestamp with nanoseconds', { timestampValue: '2026-12-31T05:00:00.000000001Z' }, new Timestamp(1798693200, 1)],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    expect(fromRestValue(input)).toStrictEqual(expected);
  });

  it('round-trips a user document, dates coming back as Timestamps', () => {
    const data = {
      nombre: '  Ana María ',
      categorias: Object.fromEntries(Array.from({ length: 12 }, (_, i) => [String(i), 'Click para editar'])),
      settings: { current_template: '0', lang: 'es' },
      edit_date: new Date('2026-01-02T03:04:05.006Z'),
      type: 0,
      ratio: 0.5,
      tags: [],
    };
    const back = fromRestFields(JSON.parse(JSON.stringify(toRestFields(data))));
    expect(back).toStrictEqual({ ...data, edit_date: Timestamp.fromDate(data.edit_date) });
    expect((back.edit_date as Timestamp).toDate().toISOString()).toBe('2026-01-02T03:04:05.006Z');
  });

  it('refuses text that is not a timestamp', () => {
    expect(() => fromRestValue({ timestampValue: 'yesterday' })).toThrow(/RFC 3339/);
  });
});
