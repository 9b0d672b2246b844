// Every write of the settings object sends the whole object, so two writes
// that overtake each other would let the older object win. The writer puts
// them one after another, and each one composes its object only when its turn
// comes, from the newest copy at that moment.
import type { UiSettings } from "./uiSettings";

export interface SettingsWrite {
  /** The object to send, composed when the write's turn comes. */
  compose: () => UiSettings;
  /** Checked when the turn comes: a write that is no longer wanted sends nothing. */
  stillWanted?: () => boolean;
  /** Runs after the back end stored the object, before the next write composes its own. */
  commit?: (value: UiSettings) => void;
}

export class SettingsWriter {
  private tail: Promise<unknown> = Promise.resolve();

  constructor(private readonly send: (value: UiSettings) => Promise<unknown>) {}

  /**
   * Queues one write. Resolves true once the object is stored and false when the
   * write was dropped unsent; rejects with the back end's failure. A failure does
   * not hold up the writes behind it.
   */
  write({ compose, stillWanted = () => true, commit }: SettingsWrite): Promise<boolean> {
    const job = this.tail.then(async () => {
      if (!stillWanted()) {
        return false;
      }
      const value = compose();
      await this.send(value);
      commit?.(value);
      return true;
    });
    this.tail = job.catch(() => undefined);
    return job;
  }
}
