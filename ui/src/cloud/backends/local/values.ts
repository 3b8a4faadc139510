// Conversion between JavaScript values and the document store's REST JSON
// value form, the form the embedded backend stores and the bridge carries.
// Numbers follow the Firebase SDK: a safe integer (not -0) is an integerValue,
// anything else a doubleValue. Dates and Timestamps become timestampValues and
// come back as Timestamps.
import { invalidArgument } from './errors';
import { Timestamp } from './timestamp';

export type RestValue =
  | { stringValue: string }
  | { integerValue: string }
  | { doubleValue: number | 'NaN' | 'Infinity' | '-Infinity' }
  | { timestampValue: string }
  | { booleanValue: boolean }
  | { nullValue: null }
  | { mapValue: { fields?: RestFields } }
  | { arrayValue: { values?: RestValue[] } };

export type RestFields = Record<string, RestValue>;

export type DocumentData = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const MAX_DEPTH = 20;

function isPlainObject(value: object): boolean {
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

function describe(value: unknown): string {
  if (value === undefined) return 'undefined';
  if (typeof value === 'function') return 'a function';
  if (typeof value === 'object' && value !== null) {
    const name = (value as { constructor?: { name?: string } }).constructor?.name;
    return name ? `a custom ${name} object` : 'an object';
  }
  return typeof value;
}

function toDouble(value: number): RestValue {
  if (Number.isNaN(value)) return { doubleValue: 'NaN' };
  if (value === Infinity) return { doubleValue: 'Infinity' };
  if (value === -Infinity) return { doubleValue: '-Infinity' };
  return { doubleValue: value };
}

function encode(value: unknown, path: string, depth: number, inArray: boolean): RestValue {
  if (depth > MAX_DEPTH) throw invalidArgument(`Value nested too deeply (in field ${path})`);
  if (value === null) return { nullValue: null };
  switch (typeof value) {
    case 'string':
      return { stringValue: value };
    case 'boolean':
      return { booleanValue: value };
    case 'number':
      if (Number.isSafeInteger(value) && !Object.is(value, -0)) return { integerValue: String(value) };
      return toDouble(value);
    case 'object':
      break;
    default:
      throw invalidArgument(`Unsupported field value: ${describe(value)} (found in field ${path})`);
  }
  if (value instanceof Timestamp) return { timestampValue: value.toRfc3339() };
  if (value instanceof Date) {
    if (Number.isNaN(value.getTime())) throw invalidArgument(`Invalid Date (found in field ${path})`);
    return { timestampValue: Timestamp.fromDate(value).toRfc3339() };
  }
  if (Array.isArray(value)) {
    if (inArray) throw invalidArgument(`Nested arrays are not supported (found in field ${path})`);
    return { arrayValue: { values: value.map((v, i) => encode(v, `${path}.${i}`, depth + 1, true)) } };
  }
  if (isPlainObject(value)) {
    return { mapValue: { fields: encodeFields(value as DocumentData, path, depth + 1) } };
  }
  throw invalidArgument(`Unsupported field value: ${describe(value)} (found in field ${path})`);
}

function encodeFields(data: DocumentData, prefix: string, depth: number): RestFields {
  const fields: RestFields = {};
  for (const [key, v] of Object.entries(data)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (key === '') throw invalidArgument('Field names must not be empty');
    fields[key] = encode(v, path, depth, false);
  }
  return fields;
}

/** Encodes a document's data; throws an invalid-argument FirebaseError for values the store cannot hold. */
export function toRestFields(data: DocumentData): RestFields {
  if (typeof data !== 'object' || data === null || Array.isArray(data) || !isPlainObject(data)) {
    throw invalidArgument(`Document data must be an object, but it was: ${describe(data)}`);
  }
  return encodeFields(data, '', 0);
}

/** Encodes one value (for a query filter). */
export function toRestValue(value: unknown): RestValue {
  return encode(value, 'value', 0, false);
}

function decodeDouble(raw: unknown): number {
  if (raw === 'NaN') return NaN;
  if (raw === 'Infinity') return Infinity;
  if (raw === '-Infinity') return -Infinity;
  return Number(raw);
}

/** Decodes one REST value; unknown kinds come back as they are. */
export function fromRestValue(value: RestValue): unknown {
  const v = value as Record<string, unknown>;
  if ('stringValue' in v) return v.stringValue;
  if ('integerValue' in v) return Number(v.integerValue);
  if ('doubleValue' in v) return decodeDouble(v.doubleValue);
  if ('booleanValue' in v) return v.booleanValue;
  if ('nullValue' in v) return null;
  if ('timestampValue' in v) return Timestamp.fromRfc3339(String(v.timestampValue));
  if ('mapValue' in v) return fromRestFields(((v.mapValue as { fields?: RestFields }) ?? {}).fields ?? {});
  if ('arrayValue' in v) {
    const values = ((v.arrayValue as { values?: RestValue[] }) ?? {}).values ?? [];
    return values.map(fromRestValue);
  }
  return value;
}

/** Decodes a document's fields into plain data. */
export function fromRestFields(fields: RestFields): DocumentData {
  const data: DocumentData = {};
  for (const [key, v] of Object.entries(fields)) data[key] = fromRestValue(v);
  return data;
}
