// The journal's state on the journal screen: the open entry with its autosave,
// the loaded list rows and the list filters, and what every flush must wait
// for (image imports, a running favourite or trash toggle, the 500 ms timer).
// The shell owns the counters that make late answers harmless; this store
// notes and checks them around each awaited request.
import type { Entry, EntrySummary } from "../core/records";
import { sendRequest } from "../core/request";
import { dottedDate } from "../editor/dates";
import type { PdfCapture } from "../editor/pdfSource";
import type { UiSettings } from "../settings/uiSettings";
import { Store } from "../core/store";
import { AutosaveQueue, type SaveStatus } from "./autosaveQueue";
import { hasDocumentContent, listPageSize, newEntryDraft, toSaveEntry, type ListFilter } from "./entry";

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
  /** Merges the patch into the settings copy and stores the whole object; nobody waits, a failure is shown. */
  saveSettingsPatch(patch: Partial<UiSettings>): void;
  /** The same, for a caller that waits: rejects with the failure and shows nothing. */
  patchSettings(patch: Partial<UiSettings>): Promise<void>;
  /** Shows the diary view at once, without saving anything first. */
  showDiaryView(): void;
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
/** The list is reloaded this long after the last change of the query or the filters. */
export const listReloadDelayMs = 180;
/** What the PDF capture fails with once the entry it was asked for is closed. */
export const entryClosedText = "Запись закрыта";

type EntryChanges = Partial<Pick<Entry, "date" | "title" | "document">>;
type ListFilters = Pick<DiaryState, "listFilter" | "searchQuery" | "dateFilter">;

/** A flag of an entry that `toggle` sets. */
export type EntryFlag = "favorite" | "deleted";

/** The three filters as the list requests carry them. */
function listFields({ searchQuery, listFilter, dateFilter }: ListFilters) {
  return { query: searchQuery, filter: listFilter, date: dateFilter };
}

export class DiaryStore extends Store<DiaryState> {
  readonly autosave: AutosaveQueue<Entry>;
  private readonly pendingImports = new Set<Promise<unknown>>();
  private pendingToggle: Promise<unknown> | null = null;
  /** Counts toggle calls, so that an older call that is still saving gives way. */
  private toggleCounter = 0;
  private loadingMore = false;
  private flushTimer: ReturnType<typeof setTimeout> | undefined;
  private listTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly host: DiaryHost) {
    super(initialDiary);
    this.autosave = new AutosaveQueue<Entry>(
      (entry) => sendRequest("save", { entry: toSaveEntry(entry) }),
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
    this.setFilters({ listFilter, searchQuery: "", dateFilter: "" });
  }

  /** The search field; the filter stays. */
  setQuery(searchQuery: string): void {
    this.setFilters({ searchQuery });
  }

  /** The date filter ("YYYY-MM-DD" or empty); query and filter stay. */
  setDateFilter(dateFilter: string): void {
    this.setFilters({ dateFilter });
  }

  /** (Re)starts the timer after which the list is loaded for the current filters. */
  scheduleListReload(): void {
    this.cancelListReload();
    const epoch = this.host.epoch;
    this.listTimer = setTimeout(() => {
      this.listTimer = undefined;
      this.reloadEntryList().catch((error: unknown) => this.host.showError(error, epoch));
    }, listReloadDelayMs);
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
    this.setFilters({ listFilter: "all", dateFilter: "", searchQuery: "" });
    this.host.clearError();
  }

  /** Opens a listed entry (a click on its row), after saving what is pending. */
  async openEntry(id: string): Promise<void> {
    const switchCounter = this.host.nextSwitch();
    const epoch = this.host.epoch;
    const moved = () => this.host.epoch !== epoch || this.host.switchCounter !== switchCounter;
    try {
      await this.host.flushAll();
      if (moved() || this.state.currentEntry?.id === id) {
        return;
      }
      const entry = await sendRequest("get", { id });
      if (moved()) {
        return;
      }
      // Edits made while the entry was read belong to the entry still open.
      await this.host.flushAll();
      if (moved()) {
        return;
      }
      this.showEntry(entry);
      await this.host.patchSettings({ lastEntry: id });
      this.host.clearError();
    } catch (error) {
      this.host.showError(error, epoch);
    }
  }

  /** Loads the first page of the list for the current filters; only the newest answer counts. */
  async reloadEntryList(): Promise<void> {
    const counter = this.host.nextList();
    const rows = await sendRequest("list", { ...listFields(this.state), offset: 0 });
    if (this.host.listCounter === counter) {
      this.setList(Array.isArray(rows) ? rows : []);
    }
  }

  /**
   * Appends the next page of the list (the more button). The page is dropped
   * when the list was reloaded or the filters changed while it loaded.
   */
  async loadMoreEntries(): Promise<void> {
    if (this.loadingMore) {
      return;
    }
    this.loadingMore = true;
    try {
      const counter = this.host.listCounter;
      const fields = listFields(this.state);
      const rows = await sendRequest("list", { ...fields, offset: this.state.listRows.length });
      if (this.host.listCounter !== counter || JSON.stringify(listFields(this.state)) !== JSON.stringify(fields)) {
        return;
      }
      const page = Array.isArray(rows) ? rows : [];
      const loaded = new Set(this.state.listRows.map((row) => row.id));
      this.update({
        listRows: [...this.state.listRows, ...page.filter((row) => !loaded.has(row.id))],
        hasMore: page.length === listPageSize,
      });
    } finally {
      this.loadingMore = false;
    }
  }

  /**
   * Marks the open entry as a favourite (or not), or moves it to the trash and
   * back. The entry is saved first, so the revision that the toggle raises is
   * the one the next save carries. A trashed or restored entry is closed.
   */
  async toggleEntryFlag(field: EntryFlag, value: boolean): Promise<void> {
    const entry = this.state.currentEntry;
    if (entry === null || this.pendingToggle !== null) {
      return;
    }
    const epoch = this.host.epoch;
    this.toggleCounter += 1;
    const toggle = this.toggleCounter;
    if (field === "deleted") {
      this.update({ trashing: true });
    }
    try {
      await this.host.flushAll();
      while (this.autosave.dirty && this.host.epoch === epoch) {
        await this.flushDiary();
      }
      const open = this.state.currentEntry;
      if (this.host.epoch !== epoch || open?.id !== entry.id || open.revision === 0 || this.toggleCounter !== toggle) {
        return;
      }
      // Held until its answer is taken in, so every flush waits for the new revision.
      const sent = (async () => {
        const revision = await sendRequest("toggle", { id: entry.id, field, value });
        const current = this.state.currentEntry;
        if (this.host.epoch !== epoch || current?.id !== entry.id) {
          return;
        }
        if (field === "deleted") {
          this.showEntry(null);
        } else {
          this.autosave.acceptRevision(entry.id, revision);
          this.update({ currentEntry: { ...current, favorite: value, revision } });
        }
      })();
      this.holdToggle(sent);
      await sent;
      if (this.host.epoch === epoch) {
        await this.reloadEntryList();
      }
    } catch (error) {
      this.host.showError(error, epoch);
    } finally {
      if (this.host.epoch === epoch) {
        this.update({ trashing: false });
      }
    }
  }

  /** Opens the entry of a linked task's fragment and scrolls to the fragment once it is shown. */
  async jumpToFragment(target: FragmentTarget): Promise<void> {
    const epoch = this.host.epoch;
    try {
      await this.flushDiary();
      if (this.host.epoch !== epoch) {
        return;
      }
      const entry = await sendRequest("get", { id: target.entryId });
      if (this.host.epoch !== epoch) {
        return;
      }
      this.host.showDiaryView();
      this.setFilters({ listFilter: entry.deleted ? "trash" : "all" });
      this.showEntry(entry);
      this.update({ jumpTarget: { entryId: target.entryId, fragmentId: target.fragmentId } });
    } catch (error) {
      this.host.showError(error, epoch);
    }
  }

  /** The fragment has been scrolled to. */
  clearJumpTarget(): void {
    if (this.state.jumpTarget !== null) {
      this.update({ jumpTarget: null });
    }
  }

  /** The suggested name of the open entry's PDF file. */
  pdfName(): string {
    const entry = this.state.currentEntry;
    return entry?.title || entry?.date || "Дневник";
  }

  /** What the PDF export prints: a copy of the open entry once its image imports have finished. */
  async capturePdf(): Promise<PdfCapture> {
    const epoch = this.host.epoch;
    const id = this.state.currentEntry?.id;
    while (this.pendingImports.size > 0) {
      await Promise.all([...this.pendingImports]);
    }
    const entry = this.state.currentEntry;
    if (this.host.epoch !== epoch || entry === null || entry.id !== id) {
      throw new Error(entryClosedText);
    }
    const copy = structuredClone(entry);
    return { kind: "diary", title: copy.title, metadata: [dottedDate(copy.date)], document: copy.document };
  }

  /**
   * Writes the open entry unencrypted into a folder that the back end asks
   * for. True once it is written; false when the folder dialog was cancelled.
   */
  async exportEntry(): Promise<boolean> {
    const epoch = this.host.epoch;
    await this.host.flushAll();
    const entry = this.state.currentEntry;
    if (this.host.epoch !== epoch || entry === null) {
      return false;
    }
    const folder = await sendRequest("export", { id: entry.id });
    return folder !== null && this.host.epoch === epoch;
  }

  /** The journal's part of a lock reset: everything but the list filter goes. */
  reset(): void {
    this.pendingImports.clear();
    this.cancelFlushTimer();
    this.cancelListReload();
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

  /** Applies the filters that differ; any change reloads the list shortly. */
  private setFilters(filters: Partial<ListFilters>): void {
    const changed = (Object.keys(filters) as (keyof ListFilters)[]).some((key) => filters[key] !== this.state[key]);
    if (changed) {
      this.update(filters);
      this.scheduleListReload();
    }
  }

  /** Drops a list reload that is still waiting for its timer. */
  cancelListReload(): void {
    if (this.listTimer !== undefined) {
      clearTimeout(this.listTimer);
      this.listTimer = undefined;
    }
  }

  private cancelFlushTimer(): void {
    if (this.flushTimer !== undefined) {
      clearTimeout(this.flushTimer);
      this.flushTimer = undefined;
    }
  }
}
