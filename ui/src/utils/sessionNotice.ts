// The note that a board was closed because its session had ended elsewhere
// (a sign-out in another window, a password reset, another start taking over
// the remembered sign-in), left by the dashboard for the sign-in screen that
// follows it. It lasts until the next sign-in attempt.
let sessionEnded = false;

/** Notes that the session ended elsewhere. */
export function noteSessionEnded(): void {
  sessionEnded = true;
}

/** Whether a session ended elsewhere since the last sign-in attempt. */
export function hasSessionEnded(): boolean {
  return sessionEnded;
}

/** Forgets the note (a new sign-in attempt). */
export function clearSessionEnded(): void {
  sessionEnded = false;
}
