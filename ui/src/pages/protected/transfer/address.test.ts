import { describe, expect, it } from 'vitest';
import { classifyAddress, fileUrlOf, normaliseAddress } from './address';

describe('classifyAddress', () => {
  it.each([
    ['https://example.org/', { kind: 'links', url: 'https://example.org/' }],
    ['  http://example.org  ', { kind: 'links', url: 'http://example.org' }],
    ['ftp://files.example.org/pub', { kind: 'links', url: 'ftp://files.example.org/pub' }],
    ['file:///home/ana/Documents/', { kind: 'folders', url: '/home/ana/Documents' }],
    ['file:///home/ana/notes%202024.txt', { kind: 'archivos', url: '/home/ana/notes 2024.txt' }],
    ['file://localhost/etc/hosts', { kind: 'archivos', url: '/etc/hosts' }],
    ['file:///', { kind: 'folders', url: '/' }],
    ['file://otherhost/share/x', { kind: 'skip', reason: 'other-scheme' }],
    ['file:///bad%ZZescape', { kind: 'skip', reason: 'other-scheme' }],
    ['', { kind: 'skip', reason: 'empty' }],
    ['   ', { kind: 'skip', reason: 'empty' }],
    ['javascript:alert(1)', { kind: 'skip', reason: 'script' }],
    ['JavaScript:void(0)', { kind: 'skip', reason: 'script' }],
    ['place:parent=menu', { kind: 'skip', reason: 'place' }],
    ['data:text/html,hi', { kind: 'skip', reason: 'data' }],
    ['chrome://settings', { kind: 'skip', reason: 'other-scheme' }],
    ['no scheme at all', { kind: 'skip', reason: 'other-scheme' }],
  ])('%j', (href, expected) => {
    expect(classifyAddress(href)).toEqual(expected);
  });
});

describe('normaliseAddress makes the same address one text', () => {
  it.each([
    ['HTTPS://Example.ORG:443/a/', 'https://example.org/a'],
    ['https://example.org', 'https://example.org'],
    ['http://example.org:80/', 'http://example.org'],
    ['example.org/', 'http://example.org'],
    ['/home/ana/', '/home/ana'],
  ])('%j reads as %j', (address, normal) => {
    expect(normaliseAddress(address)).toBe(normal);
  });

  it.each([
    ['https://example.org:8080/', 'https://example.org/'],
    ['https://example.org/A', 'https://example.org/a'],
    ['https://example.org/?q=1', 'https://example.org/?q=2'],
    ['http://example.org/', 'https://example.org/'],
  ])('keeps %j apart from %j', (a, b) => {
    expect(normaliseAddress(a)).not.toBe(normaliseAddress(b));
  });
});

describe('fileUrlOf', () => {
  it.each([
    ['/home/ana/Mis documentos', true, 'file:///home/ana/Mis%20documentos/'],
    ['/home/ana/a#b?.txt', false, 'file:///home/ana/a%23b%3F.txt'],
    ['/', true, 'file:///'],
  ])('%j reads back as the same path and kind', (path, isFolder, url) => {
    expect(fileUrlOf(path, isFolder)).toBe(url);
    expect(classifyAddress(url)).toEqual({ kind: isFolder ? 'folders' : 'archivos', url: path });
  });
});
