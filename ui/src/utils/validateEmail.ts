// The e-mail pattern the three account screens share, used without flags, so
// letters are matched as written (no case folding, no Unicode classes).
const EMAIL_PATTERN =
  // eslint-disable-next-line no-useless-escape
  /^(([^<>()[\]\\.,;:\s@\"]+(\.[^<>()[\]\\.,;:\s@\"]+)*)|(\".+\"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$/;

/**
 * The value an e-mail field holds: leading and trailing blanks and line breaks
 * (ASCII white space) removed, nothing else changed.
 */
export function trimEmail(value: string): string {
  return value.replace(/^[ \t\n\f\r]+|[ \t\n\f\r]+$/g, '');
}

/** Whether the field's trimmed value is an acceptable address. */
export function validateEmail(value: string): boolean {
  return EMAIL_PATTERN.test(trimEmail(value));
}
