import { act, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Strings } from '../../../utils/Strings';
import Board, { type BoardProps } from './Board';
import { blockOf, drawBoard, shortcut } from './boardFixture';
import { placeMenu } from './ContextMenu';
import { HOLD_MS } from './ShortcutItem';

const WEB = shortcut('Web1', 0, 'Web', 'https://a.example');
const DOC = shortcut('Doc1', 1, 'Doc', '/Users/ana/a.pdf');

function draw() {
  return drawBoard({ links: [WEB], archivos: [DOC] });
}

/** The open menus: element ids. */
function openMenus(): string[] {
  return Array.from(document.querySelectorAll('.contextMenu')).map((menu) => menu.id);
}

function entry(index: number): HTMLElement {
  return document.querySelectorAll<HTMLElement>('.contextMenuItem')[index];
}

function rightClick(text: string, x = 40, y = 30): boolean {
  return fireEvent.contextMenu(blockOf(text), { button: 2, clientX: x, clientY: y });
}

describe('placeMenu', () => {
  const size = { width: 150, height: 80 };
  it.each([
    ['room on both axes', { x: 10, y: 20 }, { width: 1000, height: 800 }, { left: 10, top: 20 }],
    ['exactly at the edges', { x: 850, y: 720 }, { width: 1000, height: 800 }, { left: 850, top: 720 }],
    ['past the right edge', { x: 900, y: 20 }, { width: 1000, height: 800 }, { left: 750, top: 20 }],
    ['past the bottom edge', { x: 10, y: 750 }, { width: 1000, height: 800 }, { left: 10, top: 670 }],
    ['no room on either side', { x: 100, y: 50 }, { width: 200, height: 100 }, { left: 25, top: 10 }],
  ])('%s', (_name, point, view, expected) => {
    expect(placeMenu(point, size, view)).toEqual(expected);
  });
});

describe('the context menu', () => {
  it('opens at the pointer on a secondary click, instead of the native menu', () => {
    draw();
    expect(openMenus()).toEqual([]);
    expect(rightClick('Web', 40, 30)).toBe(false);
    const menu = document.getElementById('cm_Web1');
    expect(menu?.style.left).toBe('40px');
    expect(menu?.style.top).toBe('30px');
    expect(Array.from(menu?.querySelectorAll('.contextMenuItem') ?? []).map((item) => item.textContent)).toEqual([
      Strings.en.edit,
      Strings.en.delete,
    ]);
    expect(Array.from(menu?.querySelectorAll('i') ?? []).map((icon) => icon.className)).toEqual([
      'bi bi-pencil edit',
      'bi bi-x-circle delete',
    ]);
  });

  it('shows one menu at a time', () => {
    draw();
    rightClick('Web');
    fireEvent.mouseDown(blockOf('Doc'), { button: 2 });
    rightClick('Doc', 60, 70);
    expect(openMenus()).toEqual(['cm_Doc1']);
    rightClick('Doc', 80, 90);
    expect(openMenus()).toEqual(['cm_Doc1']);
    expect(document.getElementById('cm_Doc1')?.style.left).toBe('80px');
  });

  it.each([
    ['Edit', 0, 'handleEditAcceso', WEB, { id: 'Web1', kind: 'links', label: 'Web', url: 'https://a.example' }],
    ['Delete', 1, 'handleDeleteAcceso', WEB, { id: 'Web1', kind: 'links' }],
    ['Edit', 0, 'handleEditAcceso', DOC, { id: 'Doc1', kind: 'archivos', label: 'Doc', url: '/Users/ana/a.pdf' }],
  ] as const)('%s runs %s with the shortcut and closes', (_name, index, handler, item, target) => {
    const { props } = draw();
    rightClick(String(item.label));
    fireEvent.mouseDown(entry(index));
    expect(openMenus()).toHaveLength(1);
    fireEvent.click(entry(index));
    expect(props[handler]).toHaveBeenCalledExactlyOnceWith(target);
    expect(openMenus()).toEqual([]);
    expect(props.openElement).not.toHaveBeenCalled();
  });

  it('acts on the shortcut as the lists hold it now, and closes when it leaves them', () => {
    const { props, rerender } = draw();
    const redraw = (links: BoardProps['links']) => rerender(<Board {...props} links={links} />);
    rightClick('Web');
    redraw([{ ...WEB, label: 'Renamed', url: 'https://b.example' }]);
    fireEvent.click(entry(0));
    expect(props.handleEditAcceso).toHaveBeenCalledExactlyOnceWith({
      id: 'Web1',
      kind: 'links',
      label: 'Renamed',
      url: 'https://b.example',
    });
    rightClick('Renamed');
    redraw([]);
    expect(openMenus()).toEqual([]);
    redraw([WEB]);
    expect(openMenus()).toEqual([]);
  });

  it.each<[string, () => void]>([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a scroll', () => fireEvent.scroll(window)],
    ['a scroll inside the page', () => fireEvent.scroll(document.body)],
    ['a resize', () => fireEvent(window, new Event('resize'))],
    ['a primary press outside', () => fireEvent.mouseDown(document.body, { button: 0 })],
    ['a middle press outside', () => fireEvent.mouseDown(document.body, { button: 1 })],
    ['a secondary click outside', () => fireEvent.contextMenu(document.body, { button: 2 })],
    ['a press on its own shortcut', () => fireEvent.mouseDown(blockOf('Web'), { button: 0 })],
  ])('closes on %s', (_name, action) => {
    const { props } = draw();
    rightClick('Web');
    action();
    expect(openMenus()).toEqual([]);
    expect(props.handleEditAcceso).not.toHaveBeenCalled();
    expect(props.handleDeleteAcceso).not.toHaveBeenCalled();
  });

  it.each<[string, string[], number | null, 'handleEditAcceso' | 'handleDeleteAcceso' | null]>([
    ['Enter with no choice closes', ['Enter'], null, null],
    ['Down chooses Edit', ['ArrowDown', 'Enter'], null, 'handleEditAcceso'],
    ['Down twice chooses Delete', ['ArrowDown', 'ArrowDown', 'Enter'], null, 'handleDeleteAcceso'],
    ['Down cycles round', ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter'], null, 'handleEditAcceso'],
    ['Up chooses the last entry', ['ArrowUp', 'Enter'], null, 'handleDeleteAcceso'],
    ['Up cycles round', ['ArrowUp', 'ArrowUp', 'Enter'], null, 'handleEditAcceso'],
    ['the pointer chooses', ['Enter'], 1, 'handleDeleteAcceso'],
    ['Down moves on from the pointer’s choice', ['ArrowDown', 'Enter'], 1, 'handleEditAcceso'],
  ])('keys: %s', (_name, keys, hovered, called) => {
    const { props } = draw();
    rightClick('Web');
    if (hovered !== null) fireEvent.mouseEnter(entry(hovered));
    for (const key of keys) {
      expect(openMenus()).toEqual(['cm_Web1']);
      // Arrows must not scroll the page (which would close the menu).
      expect(fireEvent.keyDown(document, { key })).toBe(false);
    }
    expect(openMenus()).toEqual([]);
    for (const handler of ['handleEditAcceso', 'handleDeleteAcceso'] as const) {
      expect(props[handler]).toHaveBeenCalledTimes(handler === called ? 1 : 0);
    }
  });

  describe('in a small window', () => {
    beforeEach(() => {
      vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(300);
      vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(120);
      vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(150);
      vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(80);
    });

    it.each([
      [20, 10, '20px', '10px'],
      [200, 100, '50px', '20px'],
      [100, 60, '100px', '20px'],
    ])('opened at (%i, %i) starts at (%s, %s)', (x, y, left, top) => {
      draw();
      rightClick('Web', x, y);
      const menu = document.getElementById('cm_Web1');
      expect([menu?.style.left, menu?.style.top]).toEqual([left, top]);
    });
  });
});

describe('holding the primary button', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const wait = (ms: number) =>
    act(() => {
      vi.advanceTimersByTime(ms);
    });

  it('opens the menu after 1,000 ms where the pointer is, and the release opens nothing', () => {
    const { props } = draw();
    const block = blockOf('Web');
    fireEvent.mouseDown(block, { button: 0, clientX: 10, clientY: 12 });
    fireEvent.mouseMove(block, { clientX: 14, clientY: 16 });
    wait(HOLD_MS - 1);
    expect(openMenus()).toEqual([]);
    wait(1);
    const menu = document.getElementById('cm_Web1');
    expect([menu?.style.left, menu?.style.top]).toEqual(['14px', '16px']);
    fireEvent.mouseUp(block);
    fireEvent.click(block);
    expect(props.openElement).not.toHaveBeenCalled();
    expect(openMenus()).toEqual(['cm_Web1']);
    // The next click is an ordinary one again.
    fireEvent.mouseDown(block, { button: 0 });
    fireEvent.mouseUp(block);
    fireEvent.click(block);
    expect(props.openElement).toHaveBeenCalledExactlyOnceWith('https://a.example', 'Web');
  });

  it.each<[string, (block: HTMLElement, view: ReturnType<typeof draw>) => void]>([
    ['leaving the block', (block) => fireEvent.mouseLeave(block)],
    ['releasing the button', (block) => fireEvent.mouseUp(block)],
    ['its shortcut leaving the board', (_block, view) => view.rerender(<Board {...view.props} links={[]} />)],
  ])('is cancelled by %s', (_name, interrupt) => {
    const view = draw();
    const block = blockOf('Web');
    fireEvent.mouseDown(block, { button: 0 });
    wait(HOLD_MS / 2);
    interrupt(block, view);
    wait(HOLD_MS);
    expect(openMenus()).toEqual([]);
  });

  it('does not start with another button', () => {
    draw();
    fireEvent.mouseDown(blockOf('Web'), { button: 1 });
    wait(HOLD_MS);
    expect(openMenus()).toEqual([]);
  });

  it('closes another shortcut’s open menu and opens its own', () => {
    draw();
    rightClick('Web');
    fireEvent.mouseDown(blockOf('Doc'), { button: 0 });
    expect(openMenus()).toEqual([]);
    wait(HOLD_MS);
    expect(openMenus()).toEqual(['cm_Doc1']);
  });
});
