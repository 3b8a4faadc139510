/** The `code` and `message` of a cloud error, whatever was thrown. */
export function describeError(err: unknown): { code: string; message: string } {
  const e = err as { code?: unknown; message?: unknown } | null;
  return {
    code: e && typeof e.code === 'string' ? e.code : 'unknown',
    message: e && typeof e.message === 'string' ? e.message : String(err),
  };
}
