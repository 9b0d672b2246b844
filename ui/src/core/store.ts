// A small observable state holder that React reads with useSyncExternalStore.
// The page's long asynchronous flows live in plain classes built on it, so
// they always see the newest state and never a render's stale copy.
export class Store<S extends object> {
  private readonly listeners = new Set<() => void>();

  constructor(protected state: S) {}

  readonly getSnapshot = (): S => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** Replaces the state by a copy with the patch merged in and tells every reader. */
  protected update(patch: Partial<S>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) {
      listener();
    }
  }
}

/** Whether a flow's result still counts: it goes stale once a newer turn was taken. */
export interface Turn {
  stale(): boolean;
}

/** The present turn of a counter that `read` gives: stale once the counter has moved. */
export function turnOf(read: () => number): Turn {
  const seen = read();
  return { stale: () => read() !== seen };
}

/** A turn that is stale as soon as any of `turns` is. */
export function allOf(...turns: Turn[]): Turn {
  return { stale: () => turns.some((turn) => turn.stale()) };
}

/**
 * The counter that makes late answers harmless. A flow takes a turn when it
 * starts, `next()` to end every earlier flow of its kind or `current()` to
 * share the present turn, and after every awaited request ends without
 * touching the state once its turn is stale.
 */
export class Generation {
  private count = 0;

  get value(): number {
    return this.count;
  }

  /** A new turn; every turn taken before it is stale. */
  next(): Turn {
    this.count += 1;
    return this.current();
  }

  /** The present turn, stale at the next `next()` or `advance()`. */
  current(): Turn {
    return turnOf(() => this.count);
  }

  /** Makes every turn taken so far stale. */
  advance(): void {
    this.count += 1;
  }
}

/**
 * Waits for `flush` (everything pending saved), then runs `action` unless
 * `turn` went stale meanwhile. A failure of either rejects.
 */
export async function afterFlush(
  flush: () => Promise<void>,
  turn: Turn,
  action: () => Promise<void> | void,
): Promise<void> {
  await flush();
  if (!turn.stale()) {
    await action();
  }
}

/** One pending timeout at most: starting it again replaces the pending one. */
export class Timeout {
  private handle: ReturnType<typeof setTimeout> | undefined;

  get pending(): boolean {
    return this.handle !== undefined;
  }

  start(ms: number, run: () => void): void {
    this.cancel();
    this.handle = setTimeout(() => {
      this.handle = undefined;
      run();
    }, ms);
  }

  cancel(): void {
    if (this.handle !== undefined) {
      clearTimeout(this.handle);
      this.handle = undefined;
    }
  }
}
