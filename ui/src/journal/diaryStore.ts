// The journal's state on the journal screen: the open entry with its autosave,
// the loaded list rows and the list filters, and what every flush must wait
// for (image imports, a running favourite or trash toggle, the 500 ms timer).
// The shell owns the counters that make late answers harmless; this store
// notes and checks them around each awaited request.
import { sendRequest } from "../core/request";
import type { UiSettings } from "../settings/uiSettings";
import { Store } from "../shell/store";
import { AutosaveQueue, type SaveStatus } from "./autosaveQueue";
import {
  hasDocumentContent,
  listPageSize,
  newEntryDraft,
  toSaveEntry,
  type Entry,
  type EntrySummary,
  type ListFilter,
} from "./entry";

/** A linked task's fragment that the diary is to scroll to once it is shown. */
export interface FragmentTarget {
  entryId: string;
  fragmentId: string;
}

/** What the journal takes from the shell. */
export interface DiaryHost {
  readonly epoch: number;
  readonly switchCounter: number;
  readonly listCounter: number;
  nextSwitch(): number;
  nextList(): number;
  flushAll(): Promise<void>;
  /** Shows a failure as the page's error, unless the vault was locked since `epoch`. */
  showError(error: unknown, epoch: number): void;
  clearError(): void;
  readonly uiSettings: UiSettings;
  saveSettingsPatch(patch: Partial<UiSettings>): void;
  /** The planner board's flush while the planner is shown, else null. */
  plannerFlush(): (() => Promise<void>) | null;
}

export interface DiaryState {
  currentEntry: Entry | null;
  listRows: EntrySummary[];
  hasMore: boolean;
  listFilter: ListFilter;
  searchQuery: string;
  dateFilter: string;
  saveStatus: SaveStatus;
  trashing: boolean;
  jumpTarget: FragmentTarget | null;
}

const initialDiary: DiaryState = {
  currentEntry: null,
  listRows: [],
  hasMore: false,
  listFilter: "all",
  searchQuery: "",
  dateFilter: "",
  saveStatus: "draft",
  trashing: false,
  jumpTarget: null,
};

/** An open entry is saved this long after its last edit. */
export const autosaveDelayMs = 500;

type EntryChanges = Partial<Pick<Entry, "date" | "title" | "document">>;

export class DiaryStore extends Store<DiaryState> {
  readonly autosave: AutosaveQueue<Entry>;
  private readonly pendingImports = new Set<Promise<unknown>>();
  private pendingToggle: Promise<unknown> | null = null;
  private flushTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly host: DiaryHost) {
    super(initialDiary);
    this.autosave = new AutosaveQueue<Entry>(
      (entry) => sendRequest<Entry>("save", { entry: toSaveEntry(entry) }),
      (saveStatus) => this.update({ saveStatus }),
      (saved) => this.onSaved(saved),
    );
  }

  /** Makes the entry (or none) the open one, as stored. */
  showEntry(entry: Entry | null): void {
    this.update({ currentEntry: entry });
    this.autosave.reset(entry);
  }

  /** Takes a first page of list rows. */
  setList(rows: EntrySummary[]): void {
    this.update({ listRows: rows, hasMore: rows.length === listPageSize });
  }

  /** Sets the list filter; a new filter starts without query and date. */
  chooseFilter(listFilter: ListFilter): void {
    this.update({ listFilter, searchQuery: "", dateFilter: "" });
  }

  /** The search field; the filter stays. */
  setQuery(searchQuery: string): void {
    this.update({ searchQuery });
  }

  /** The date filter ("YYYY-MM-DD" or empty); query and filter stay. */
  setDateFilter(dateFilter: string): void {
    this.update({ dateFilter });
  }

  /** Remembers an image import of the editor; every flush waits for it. */
  trackImport(promise: Promise<unknown>): void {
    const tracked = promise.then(
      () => undefined,
      () => undefined,
    );
    this.pendingImports.add(tracked);
    void tracked.then(() => this.pendingImports.delete(tracked));
  }

  /** Holds a running favourite or trash toggle until it settles. */
  holdToggle(request: Promise<unknown>): void {
    const held = request.then(
      () => undefined,
      () => undefined,
    );
    this.pendingToggle = held;
    void held.then(() => {
      if (this.pendingToggle === held) {
        this.pendingToggle = null;
      }
    });
  }

  /** Waits for imports, the pending toggle and the autosave queue, then the planner board. */
  async flushDiary(): Promise<void> {
    const epoch = this.host.epoch;
    while (this.pendingImports.size > 0) {
      await Promise.all([...this.pendingImports]);
    }
    if (this.host.epoch !== epoch) {
      return;
    }
    this.cancelFlushTimer();
    for (let toggle = this.pendingToggle; toggle !== null; toggle = this.pendingToggle) {
      await toggle;
      if (this.pendingToggle === toggle) {
        break;
      }
    }
    if (this.host.epoch !== epoch) {
      return;
    }
    await this.autosave.flush();
    await this.host.plannerFlush()?.();
  }

  /** Every edit of the open entry's date, title or document. */
  updateEntry(changes: EntryChanges): void {
    const current = this.state.currentEntry;
    if (current === null) {
      return;
    }
    const next: Entry = { ...current, ...changes };
    this.update({ currentEntry: next });
    if (next.revision === 0 && next.title.trim() === "" && !hasDocumentContent(next.document)) {
      this.autosave.emptyDraft(next);
      return;
    }
    this.autosave.update(next);
    this.cancelFlushTimer();
    const epoch = this.host.epoch;
    this.flushTimer = setTimeout(() => {
      this.flushTimer = undefined;
      this.host.flushAll().catch((error: unknown) => this.host.showError(error, epoch));
    }, autosaveDelayMs);
  }

  /** Opens a new draft (the new-entry buttons and Ctrl+N). */
  async createEntry(): Promise<void> {
    const switchCounter = this.host.nextSwitch();
    const epoch = this.host.epoch;
    try {
      await this.host.flushAll();
    } catch (error) {
      this.host.showError(error, epoch);
      return;
    }
    if (this.host.epoch !== epoch || this.host.switchCounter !== switchCounter) {
      return;
    }
    this.showEntry(newEntryDraft());
    this.update({ listFilter: "all", dateFilter: "", searchQuery: "" });
    this.host.clearError();
  }

  /** Loads the first page of the list for the current filters; only the newest answer counts. */
  async reloadEntryList(): Promise<void> {
    const counter = this.host.nextList();
    const { searchQuery, listFilter, dateFilter } = this.state;
    const rows = await sendRequest<EntrySummary[]>("list", {
      query: searchQuery,
      filter: listFilter,
      date: dateFilter,
      offset: 0,
    });
    if (this.host.listCounter === counter) {
      this.setList(Array.isArray(rows) ? rows : []);
    }
  }

  /** The journal's part of a lock reset: everything but the list filter goes. */
  reset(): void {
    this.pendingImports.clear();
    this.cancelFlushTimer();
    this.pendingToggle = null;
    this.autosave.clear();
    this.update({
      currentEntry: null,
      listRows: [],
      hasMore: false,
      searchQuery: "",
      dateFilter: "",
      saveStatus: "draft",
      trashing: false,
      jumpTarget: null,
    });
  }

  private onSaved(saved: Entry): void {
    const epoch = this.host.epoch;
    const current = this.state.currentEntry;
    if (current !== null && current.id === saved.id) {
      this.update({ currentEntry: { ...current, revision: saved.revision, updatedAt: saved.updatedAt } });
      if (this.host.uiSettings.lastEntry !== saved.id) {
        this.host.saveSettingsPatch({ lastEntry: saved.id });
      }
    }
    this.reloadEntryList().catch((error: unknown) => this.host.showError(error, epoch));
  }

  private cancelFlushTimer(): void {
    if (this.flushTimer !== undefined) {
      clearTimeout(this.flushTimer);
      this.flushTimer = undefined;
    }
  }
}
