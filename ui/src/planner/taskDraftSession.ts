// The task dialog's draft outside React: the edited draft, its autosave 500 ms
// after the last edit, and one chain on which every draft write, the save and
// the discard run strictly one after another. The dialog renders its state.
import type { Draft, PlannerChanged } from "../core/records";
import { errorText, sendRequest } from "../core/request";
import { Store } from "../core/store";
import { taskTexts } from "../core/texts";

export const draftDelay = 500;

/**
 * JSON text with every object's keys sorted. The back end answers a stored
 * task's document with sorted keys while the editor emits schema order, so
 * two drafts are the same exactly when their canonical texts are.
 */
export function canonicalJson(value: unknown): string {
  return JSON.stringify(value, (_key, item: unknown) => {
    if (item === null || typeof item !== "object" || Array.isArray(item)) return item;
    const record = item as Record<string, unknown>;
    return Object.fromEntries(Object.keys(record).sort().map((key) => [key, record[key]]));
  });
}

/** Both dates set and the start later than the deadline. */
export function datesInverted(draft: Pick<Draft, "startDate" | "deadline">): boolean {
  return draft.startDate !== null && draft.deadline !== null && draft.startDate > draft.deadline;
}

export interface DraftSessionState {
  draft: Draft;
  status: string;
  error: string;
  busy: boolean;
  editorLocked: boolean;
  /** How many image imports of the editor are running. */
  imports: number;
}

export interface DraftSessionOptions {
  initial: Draft;
  /** The stored draft being continued: it never counts as unchanged. */
  recovered: boolean;
  readOnly: boolean;
}

export class TaskDraftSession extends Store<DraftSessionState> {
  private open = true;
  private finished = false;
  private readonly readOnly: boolean;
  private readonly unchangedText: string;
  private lastWritten: string;
  private chain: Promise<unknown> = Promise.resolve();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly running = new Set<Promise<void>>();

  constructor({ initial, recovered, readOnly }: DraftSessionOptions) {
    super({ draft: initial, status: "", error: "", busy: false, editorLocked: false, imports: 0 });
    const opening = canonicalJson(initial);
    this.readOnly = readOnly;
    this.unchangedText = recovered ? "" : opening;
    this.lastWritten = recovered ? opening : "";
  }

  get isOpen(): boolean {
    return this.open;
  }

  /** The draft equals the one the dialog opened with (never for a continued draft). */
  isUnchanged(): boolean {
    return canonicalJson(this.state.draft) === this.unchangedText;
  }

  setError(text: string): void {
    if (this.open) this.update({ error: text });
  }

  /** Merges changed fields into the draft and restarts the autosave timer. */
  edit(fields: Partial<Omit<Draft, "id" | "revision">>): void {
    if (!this.open || this.readOnly) return;
    this.update({ draft: { ...this.state.draft, ...fields }, status: taskTexts.draftUnsaved });
    this.stopTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.writeDraft().catch((failure: unknown) => {
        if (this.open) this.update({ error: errorText(failure), status: taskTexts.draftFailed });
      });
    }, draftDelay);
  }

  /** Registers an image import of the editor until it settles either way. */
  trackImport(running: Promise<void>): void {
    this.running.add(running);
    this.update({ imports: this.running.size });
    const settle = () => {
      this.running.delete(running);
      if (this.open) this.update({ imports: this.running.size });
    };
    running.then(settle, settle);
  }

  /** Waits for every import, again while new ones start; a failed one fails the wait unless `settled` only. */
  async waitForImports(settled = false): Promise<void> {
    while (this.running.size > 0) {
      const all = Promise.all([...this.running]);
      if (settled) await all.catch(() => undefined);
      else await all;
    }
  }

  /** Appends a step to the chain; it runs after the previous one settled, and fails once the dialog is gone. */
  private queue<T>(step: () => Promise<T>): Promise<T> {
    const run = this.chain.then(
      () => (this.open ? step() : Promise.reject(new Error(taskTexts.closedDialog))),
      () => (this.open ? step() : Promise.reject(new Error(taskTexts.closedDialog))),
    );
    this.chain = run.catch(() => undefined);
    return run;
  }

  /** Stores the current draft, a null draft when it is back at its opening state; nothing when already stored. */
  writeDraft(): Promise<void> {
    if (this.readOnly) return Promise.resolve();
    return this.queue(async () => {
      if (this.finished) return;
      const copy = structuredClone(this.state.draft);
      const copyText = canonicalJson(copy);
      const unchanged = copyText === this.unchangedText;
      const toStore = unchanged ? "" : copyText;
      if (toStore !== this.lastWritten) {
        this.update({ status: taskTexts.draftSaving });
        await sendRequest("savePlannerDraft", { draft: unchanged ? null : copy });
        this.lastWritten = toStore;
      }
      if (!this.open) return;
      const changedAgain = canonicalJson(this.state.draft) !== copyText;
      this.update({
        status: changedAgain ? taskTexts.draftUnsaved : unchanged ? "" : taskTexts.draftSaved,
        error: "",
      });
    });
  }

  /** Writes the draft until what is stored is what is shown; the owner calls it before leaving the dialog. */
  async flush(): Promise<void> {
    this.stopTimer();
    await this.waitForImports();
    while (this.open) {
      const remembered = canonicalJson(this.state.draft);
      await this.writeDraft();
      await this.chain;
      if (canonicalJson(this.state.draft) === remembered) return;
      this.stopTimer();
    }
  }

  /** "Сохранить": the stored draft first, then the save; the reply, or null when nothing was sent or it failed. */
  async save(): Promise<PlannerChanged | null> {
    if (datesInverted(this.state.draft)) return null;
    this.update({ busy: true, error: "" });
    try {
      await this.flush();
      if (!this.open) return null;
      this.update({ editorLocked: true });
      const reply = await this.queue(async () => {
        const answer = await sendRequest("plannerChange", { change: { action: "save", draft: this.state.draft } });
        this.finished = true;
        return answer;
      });
      return this.open ? reply : null;
    } catch (failure) {
      this.failBusy(failure);
      return null;
    }
  }

  /** Removes the stored draft; true when the dialog may close. */
  async discard(): Promise<boolean> {
    this.update({ busy: true, editorLocked: true });
    this.stopTimer();
    try {
      await this.waitForImports(true);
      this.stopTimer();
      await this.queue(async () => {
        await sendRequest("savePlannerDraft", { draft: null });
        this.finished = true;
      });
      return this.open;
    } catch (failure) {
      this.failBusy(failure);
      return false;
    }
  }

  /** Runs owner work with `busy` set; a failure shows its text. */
  async busyWhile<T>(work: () => Promise<T>): Promise<T | null> {
    this.update({ busy: true, error: "" });
    try {
      const result = await work();
      if (this.open) this.update({ busy: false });
      return result;
    } catch (failure) {
      this.failBusy(failure);
      return null;
    }
  }

  /** The dialog is shown (again, when React mounts it a second time). */
  reopen(): void {
    this.open = true;
  }

  /** The dialog was removed: late timers, writes and replies change nothing. A stored draft stays. */
  close(): void {
    this.open = false;
    this.stopTimer();
  }

  private failBusy(failure: unknown): void {
    if (this.open) this.update({ error: errorText(failure), busy: false, editorLocked: false });
  }

  private stopTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
