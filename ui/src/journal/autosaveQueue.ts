// The save queue of the open diary entry. It keeps at most one save in flight,
// counts edits with generation numbers so that an answer is matched to the
// edit it saved, never sends a new entry that is still empty, and always sends
// the revision that the back end answered last, never the editor's copy of it.
// It knows nothing of requests: the journal hands it the function that saves.

export type SaveStatus = "draft" | "saved" | "dirty" | "saving" | "error";

/** What the queue needs to know of an entry. */
export interface QueuedEntry {
  id: string;
  revision: number;
}

export class AutosaveQueue<E extends QueuedEntry> {
  private value: E | null = null;
  /** Counts edits and resets. */
  private generation = 0;
  /** The generation that the back end holds. */
  private savedGeneration = 0;
  /** The generation at which a never-saved entry became empty while its first save was in flight. */
  private emptyGeneration = -1;
  /** The running drain. */
  private flight: Promise<void> | null = null;

  constructor(
    private readonly persist: (entry: E) => Promise<E>,
    private readonly status: (status: SaveStatus) => void,
    private readonly onSaved: (saved: E) => void,
  ) {}

  get dirty(): boolean {
    return this.generation !== this.savedGeneration;
  }

  /** The entry as last edited, or null. */
  get current(): E | null {
    return this.value;
  }

  /** Takes the entry as it is stored (or none) and forgets every unsaved edit. */
  reset(entry: E | null): void {
    this.value = entry;
    this.generation += 1;
    this.savedGeneration = this.generation;
    this.status(entry !== null && entry.revision !== 0 ? "saved" : "draft");
  }

  /** Takes an edit; the revision stays the one the queue holds for the same entry. */
  update(entry: E): void {
    const held = this.value;
    this.value = held !== null && held.id === entry.id ? { ...entry, revision: held.revision } : entry;
    this.generation += 1;
    this.status("dirty");
  }

  /** Takes a never-saved entry that has become empty again. */
  emptyDraft(entry: E): void {
    if (this.flight !== null && this.value !== null && this.value.id === entry.id) {
      // Its first save is on the way: should that save fail, nothing is lost.
      this.update(entry);
      this.emptyGeneration = this.generation;
    } else {
      this.reset(entry);
    }
  }

  /** Takes a revision that another request (a flag toggle) answered for the entry. */
  acceptRevision(id: string, revision: number): void {
    if (this.value !== null && this.value.id === id) {
      this.value = { ...this.value, revision };
    }
  }

  /** Forgets the entry and its unsaved edits. */
  clear(): void {
    this.value = null;
    this.generation += 1;
    this.savedGeneration = this.generation;
  }

  /** Saves what is dirty; fails with the back end's text when a save is refused. */
  async flush(): Promise<void> {
    const running = this.flight;
    if (running !== null) {
      await running;
      if (this.dirty) {
        await this.flush();
      }
      return;
    }
    const drain = this.drain();
    this.flight = drain;
    try {
      await drain;
    } finally {
      if (this.flight === drain) {
        this.flight = null;
      }
    }
  }

  private async drain(): Promise<void> {
    while (this.value !== null && this.dirty) {
      const generation = this.generation;
      const sent = this.value;
      this.status("saving");
      let saved: E;
      try {
        saved = await this.persist(sent);
      } catch (error) {
        if (!this.holds(sent)) {
          // The queue moved on to another entry (or was cleared): not its business any more.
          return;
        }
        if (this.emptyGeneration === this.generation && sent.revision === 0) {
          // The first save of an entry that has since become empty: leave it unsaved.
          this.reset(this.value);
          return;
        }
        this.status("error");
        throw error;
      }
      if (!this.holds(sent) || this.value === null) {
        return;
      }
      this.value = { ...this.value, revision: saved.revision };
      // A reset to the same entry while the save was on its way already made the
      // queue clean at a later generation; the answer must not make it dirty again.
      this.savedGeneration = Math.max(this.savedGeneration, generation);
      this.onSaved(saved);
      this.status(this.dirty ? "dirty" : "saved");
    }
  }

  private holds(entry: E): boolean {
    return this.value !== null && this.value.id === entry.id;
  }
}
