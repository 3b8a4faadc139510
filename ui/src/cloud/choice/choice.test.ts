import { describe, expect, it } from 'vitest';
import { choiceFrom, fetchChoiceDocument } from './choice';

const project = {
  apiKey: 'k',
  authDomain: 'p.firebaseapp.com',
  projectId: 'p',
  storageBucket: 'p.appspot.com',
  appId: '1:2:web:3',
};

describe('choiceFrom', () => {
  const unusable = (code: string, file = '', field = '') => ({ backend: 'unusable', file, problem: { code, field } });
  it.each([
    ['no file, nothing built in', { backend: 'builtin' }, null, { backend: 'local' }],
    [
      'no file, a project built in',
      { backend: 'builtin' },
      project,
      { backend: 'firebase', config: project, file: null },
    ],
    [
      "a user's file wins over the built-in project",
      { backend: 'firebase', file: '/c/firebase.json', config: { ...project, projectId: 'q' } },
      project,
      { backend: 'firebase', config: { ...project, projectId: 'q' }, file: '/c/firebase.json' },
    ],
    [
      "a user's file names the emulators as host:port",
      {
        backend: 'firebase',
        file: '/f',
        config: {
          ...project,
          emulators: { auth: '127.0.0.1:9099', firestore: 'localhost:8080', storage: '[::1]:9199' },
        },
      },
      null,
      {
        backend: 'firebase',
        file: '/f',
        config: {
          ...project,
          emulators: {
            auth: 'http://127.0.0.1:9099',
            firestore: { host: 'localhost', port: 8080 },
            storage: { host: '::1', port: 9199 },
          },
        },
      },
    ],
    [
      'an unusable file',
      {
        backend: 'unusable',
        file: '/f',
        problem: { code: 'missing-field', field: 'apiKey', message: 'apiKey is missing' },
      },
      project,
      unusable('missing-field', '/f', 'apiKey'),
    ],
    // Nothing the host said can be read: never the embedded backend.
    ['no answer', null, null, unusable('no-choice')],
    ['an answer of another kind', { backend: 'somewhere' }, null, unusable('no-choice')],
    ['a Firebase answer without its record', { backend: 'firebase', file: '/f' }, null, unusable('no-choice')],
  ])('%s', (_name, document, builtIn, expected) => {
    expect(choiceFrom(document, builtIn)).toEqual(expected);
  });
});

describe('fetchChoiceDocument', () => {
  it.each([
    ['the document', async () => new Response('{"backend":"builtin"}'), { backend: 'builtin' }],
    ['the entry document instead (a host that does not answer it)', async () => new Response('<!doctype html>'), null],
    ['a failed request', async () => new Response('', { status: 404 }), null],
    ['no host at all', () => Promise.reject(new TypeError('Load failed')), null],
  ])('%s', async (_name, answer, expected) => {
    expect(await fetchChoiceDocument(answer as typeof fetch)).toEqual(expected);
  });
});
