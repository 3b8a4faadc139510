// The search's dimming marks on the board, kept from one keystroke to the
// next. The board's shortcuts (the elements carrying `data-search-key`) and
// their groups are read once, and again only after the board's elements
// changed: a MutationObserver's records, whether delivered already or taken
// at once (a change drawn in the same commit); a keystroke then compares keys and touches only
// the elements whose mark changes. Where no shortcut of a group (the element
// holding them) matches, the group is marked instead of each of them: the
// engine then restyles one element rather than every shortcut in it. Taking
// the marks away when none is left costs nothing.

/** Set on a shortcut of the board that the query does not find, or on a group none of whose shortcuts it finds. */
export const DIMMED_ATTRIBUTE = 'data-search-dimmed';

interface Mark {
  element: Element;
  dimmed: boolean;
}

interface Group {
  /** The element holding the shortcuts; null for shortcuts without a parent element. */
  mark: Mark | null;
  shortcuts: (Mark & { key: string })[];
}

function set(mark: Mark, dimmed: boolean): void {
  if (mark.dimmed === dimmed) return;
  mark.dimmed = dimmed;
  mark.element.toggleAttribute(DIMMED_ATTRIBUTE, dimmed);
}

export class BoardMarks {
  private root: Node | null = null;
  private groups: Group[] = [];
  private observer: MutationObserver | null = null;
  private changed = false;

  /** Marks the shortcuts under `root` whose key is not in `matching`; with null, none. */
  apply(root: ParentNode & Node, matching: ReadonlySet<string> | null): void {
    // With nothing to find and nothing marked, the board is not read at all:
    // the closed search costs a drawing of the board no more than this.
    if (matching === null && root.querySelector(`[${DIMMED_ATTRIBUTE}]`) === null) return;
    if (this.observer !== null && this.observer.takeRecords().length > 0) this.changed = true;
    if (root !== this.root || this.observer === null || this.changed) this.read(root);
    for (const group of this.groups) {
      const dimmed = group.shortcuts.map((s) => matching !== null && !matching.has(s.key));
      const whole = group.mark !== null && dimmed.every(Boolean);
      if (group.mark !== null) set(group.mark, whole);
      group.shortcuts.forEach((shortcut, i) => set(shortcut, !whole && dimmed[i]));
    }
  }

  /** Stops watching the board. */
  disconnect(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.root = null;
    this.groups = [];
  }

  private read(root: ParentNode & Node): void {
    this.disconnect();
    const byParent = new Map<Element | null, Group>();
    const markOf = (element: Element): Mark => ({ element, dimmed: element.hasAttribute(DIMMED_ATTRIBUTE) });
    for (const element of root.querySelectorAll<HTMLElement>('[data-search-key]')) {
      const parent = element.parentElement;
      let group = byParent.get(parent);
      if (!group) {
        group = { mark: parent === null ? null : markOf(parent), shortcuts: [] };
        byParent.set(parent, group);
      }
      group.shortcuts.push({ ...markOf(element), key: element.dataset.searchKey ?? '' });
    }
    this.groups = [...byParent.values()];
    this.root = root;
    this.changed = false;
    if (typeof MutationObserver !== 'undefined') {
      this.observer = new MutationObserver(() => {
        this.changed = true;
      });
      this.observer.observe(root, { childList: true, subtree: true, attributeFilter: ['data-search-key'] });
    }
  }
}

/** Marks the shortcuts under `root` once, from what is drawn now (see BoardMarks). */
export function dimShortcuts(root: ParentNode & Node, matching: ReadonlySet<string> | null): void {
  const marks = new BoardMarks();
  marks.apply(root, matching);
  marks.disconnect();
}
