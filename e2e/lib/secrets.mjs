// Texts a test must never print (session markers the page received or sent,
// or read from its storage). The harness passes everything it adds to a failure report (the
// app's output, the driver's errors) through redact() first, so a failing
// check that a secret stays out of the output does not print the secret.
const secrets = new Set();

/** Registers a secret; short texts are ignored (they would redact at random). */
export function keepSecret(text) {
  if (typeof text === 'string' && text.length >= 8) secrets.add(text);
  return text;
}

/** The text with every registered secret replaced by "[secret]". */
export function redact(text) {
  let out = String(text);
  for (const secret of secrets) out = out.replaceAll(secret, '[secret]');
  return out;
}
