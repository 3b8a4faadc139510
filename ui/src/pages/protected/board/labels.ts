// How the board shortens the texts it shows. Lengths and cuts count UTF-16
// code units (String.prototype.length and slice), so a character outside the
// Basic Multilingual Plane counts as two and a cut may fall inside it.

/** A category name as a row shows it. */
export interface CategoryName {
  /** What the row shows. */
  text: string;
  /** Whether it was cut: then the row carries the full name as its tooltip. */
  cut: boolean;
}

const CATEGORY_MAX = 15;
const LABEL_MAX = 8;
const LABEL_KEEP = 6;

/** A name longer than 15 units shows as its first 15 and "..."; otherwise whole. */
export function cutCategoryName(name: string): CategoryName {
  return name.length > CATEGORY_MAX
    ? { text: name.slice(0, CATEGORY_MAX) + '...', cut: true }
    : { text: name, cut: false };
}

/** A shortcut label longer than 8 units shows as its first 6 and "..."; otherwise whole. */
export function cutLabel(label: string): string {
  return label.length > LABEL_MAX ? label.slice(0, LABEL_KEEP) + '...' : label;
}
