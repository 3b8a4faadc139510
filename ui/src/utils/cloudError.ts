// The one way the dashboard reports a failed cloud, host or picture call: a
// single console line of a short prefix and the error's `code` and `message`,
// nothing else of the error (never a token or an account object).

/** The parts of a cloud or host error worth reporting. */
export interface CloudErrorParts {
  code?: unknown;
  message?: unknown;
}

/** The error's `code` and `message`, read safely from anything thrown. */
export function errorParts(err: unknown): CloudErrorParts {
  if (typeof err !== 'object' || err === null) return {};
  const { code, message } = err as CloudErrorParts;
  return { code, message };
}

/** Writes the console line of a failed call: `prefix`, the error's code, its message. */
export function logCloudError(err: unknown, prefix = 'Error'): void {
  const { code, message } = errorParts(err);
  console.log(prefix, code, message);
}
