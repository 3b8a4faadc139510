// What is known about the board's folder and file paths: for each path of the
// lists now, whether it existed at its last check, and which check last asked
// for it. A change to the lists needs a check of the paths nobody has asked
// about yet only; a path leaves what is known when it leaves the lists, so
// one that comes back is checked afresh. A check's answer counts only for
// the paths no later check has asked for again.

export class PathChecks {
  private current = new Set<string>();
  /** Whether each checked path existed. */
  private exists = new Map<string, boolean>();
  /** The check that last asked for each path, answered or not. */
  private askedBy = new Map<string, number>();
  private lastCheck = 0;

  /** The lists' paths are now `paths`: what is known of the others is dropped. */
  setPaths(paths: readonly string[]): void {
    this.current = new Set(paths);
    for (const map of [this.exists, this.askedBy]) {
      for (const path of map.keys()) if (!this.current.has(path)) map.delete(path);
    }
  }

  /** The paths of the lists that no check has asked about (nor is asking). */
  unasked(): string[] {
    return [...this.current].filter((path) => !this.askedBy.has(path));
  }

  /** Starts a check of `paths`; answers its number. */
  begin(paths: readonly string[]): number {
    const check = ++this.lastCheck;
    for (const path of paths) this.askedBy.set(path, check);
    return check;
  }

  /** The answer of check `check`: `found[i]` whether `paths[i]` exists. */
  answer(check: number, paths: readonly string[], found: readonly boolean[]): void {
    paths.forEach((path, i) => {
      if (this.askedBy.get(path) === check && this.current.has(path)) this.exists.set(path, found[i] === true);
    });
  }

  /** Check `check` got no answer: its paths that nothing has answered may be asked about again. */
  failed(check: number, paths: readonly string[]): void {
    for (const path of paths) {
      if (this.askedBy.get(path) === check && !this.exists.has(path)) this.askedBy.delete(path);
    }
  }

  /** The paths of the lists found missing; `previous` itself when it holds the same ones. */
  missing(previous: ReadonlySet<string>): ReadonlySet<string> {
    const now = new Set<string>();
    for (const path of this.current) if (this.exists.get(path) === false) now.add(path);
    if (now.size === previous.size && [...now].every((path) => previous.has(path))) return previous;
    return now;
  }
}
