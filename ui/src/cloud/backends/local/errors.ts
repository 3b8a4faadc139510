/**
 * An error from the cloud client. Like the Firebase SDK's FirebaseError it
 * carries the service's `code` ("auth/wrong-password", "permission-denied",
 * "storage/object-not-found", ...) and its `message`.
 */
export class FirebaseError extends Error {
  readonly code: string;
  customData?: Record<string, unknown>;

  constructor(code: string, message: string, customData?: Record<string, unknown>) {
    super(message);
    this.name = 'FirebaseError';
    this.code = code;
    if (customData) this.customData = customData;
    Object.setPrototypeOf(this, new.target.prototype);
  }
}

/** The error for a value or argument the local backend cannot accept. */
export function invalidArgument(message: string): FirebaseError {
  return new FirebaseError('invalid-argument', message);
}
