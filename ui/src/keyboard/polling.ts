// The keyboard guide's polling loop: asks `keyboard_state` 75 ms after each
// answer, never with a call in flight, and only while the page is visible,
// focused and inside the application; otherwise the timer keeps ticking
// without a call.

export const pollInterval = 75;

export interface PollTarget {
  /** Calls `keyboard_state`. */
  ask(): Promise<unknown>;
  /** Whether a call may be made now. */
  canAsk(): boolean;
  answered(answer: unknown): void;
  rejected(): void;
}

export interface KeyboardPoll {
  /** Runs a poll step now (on focus and visibility changes); nothing while a call is in flight. */
  poke(): void;
  /** Stops the loop; an answer still on its way is ignored. */
  stop(): void;
}

export function startKeyboardPolling(target: PollTarget): KeyboardPoll {
  let stopped = false;
  let inFlight = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const schedule = () => {
    if (!stopped) timer = setTimeout(step, pollInterval);
  };

  function step() {
    if (stopped || inFlight) return;
    clearTimeout(timer);
    timer = undefined;
    if (!target.canAsk()) {
      schedule();
      return;
    }
    inFlight = true;
    let call: Promise<unknown>;
    try {
      call = target.ask();
    } catch (error) {
      call = Promise.reject(error);
    }
    void call
      .then(
        (answer) => {
          if (!stopped) target.answered(answer);
        },
        () => {
          if (!stopped) target.rejected();
        },
      )
      .finally(() => {
        inFlight = false;
        schedule();
      });
  }

  step();
  return {
    poke: step,
    stop() {
      stopped = true;
      clearTimeout(timer);
    },
  };
}
