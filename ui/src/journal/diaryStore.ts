// The journal's state on the journal screen: the open entry with its autosave,
// the loaded list rows and the list filters, and what every flush must wait
// for (image imports, a running favourite or trash toggle, the 500 ms timer).
// Late answers are dropped by turns: the shell's epoch (a lock reset) and the
// store's own turns of entry switches and list reloads, taken when a flow
// starts and checked after each awaited request.
import type { Entry, EntrySummary } from "../core/records";
import { sendRequest } from "../core/request";
import { journalTexts, uiTexts } from "../core/texts";
import { dottedDate } from "../editor/dates";
import type { PdfCapture } from "../editor/pdfSource";
import type { UiSettings } from "../settings/uiSettings";
import { allOf, Generation, Store, Timeout, type Turn } from "../core/store";
import { AutosaveQueue, type SaveStatus } from "./autosaveQueue";
import { hasDocumentContent, listPageSize, newEntryDraft, toSaveEntry, type ListFilter } from "./entry";

/** A linked task's fragment that the diary is to scroll to once it is shown. */
export interface FragmentTarget {
  entryId: string;
  fragmentId: string;
}

/** What the journal takes from the shell. */
export interface DiaryHost {
  /** The present epoch's turn: stale once the vault was locked. */
  turn(): Turn;
  flushAll(): Promise<void>;
  /** Shows a failure as the page's error, unless the vault was locked since `turn` was taken. */
  showError(error: unknown, turn: Turn): void;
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
/**
 * A change of the open entry's text alone is drawn this long after the last
 * one: the editor shows the text itself, and what the page draws of it (the
 * word count) waits until typing pauses. The state holds it at once.
 */
export const documentDrawDelayMs = 150;
/** The list is reloaded this long after the last change of the query or the filters. */
export const listReloadDelayMs = 180;
/** What the PDF capture fails with once the entry it was asked for is closed. */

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
  /** Toggle calls: an older call that is still saving gives way. */
  private readonly toggles = new Generation();
  private loadingMore = false;
  /** Entry switches: opening or creating an entry ends the switches before it. */
  private readonly switches = new Generation();
  /** List reloads: only the newest reload's answer is taken. */
  private readonly lists = new Generation();
  private readonly flushTimer = new Timeout();
  private readonly listTimer = new Timeout();
  private readonly drawTimer = new Timeout();

  constructor(private readonly host: DiaryHost) {
    super(initialDiary);
    this.autosave = new AutosaveQueue<Entry>(
      (entry) => sendRequest("save", { entry: toSaveEntry(entry) }),
      // Every key of an edit reports "dirty": only a change is drawn.
      (saveStatus) => {
        if (saveStatus !== this.state.saveStatus) {
          this.update({ saveStatus });
        }
      },
      (saved) => this.onSaved(saved),
    );
  }

  /** Tells every reader, the text edits not yet drawn included. */
  protected override update(patch: Partial<DiaryState>): void {
    this.drawTimer.cancel();
    super.update(patch);
  }

  /** Makes the entry (or none) the open one, as stored. */
  showEntry(entry: Entry | null): void {
    this.update({ currentEntry: entry });
    this.autosave.reset(entry);
  }

  /**
   * The journal screen after an unlock: the first page of the list, and the
   * last entry opened (or the newest one). The user may open or create an
   * entry while these reads run; then theirs wins.
   */
  async openJournal(lastEntry: string | null | undefined): Promise<void> {
    const turn = this.host.turn();
    const switched = this.switches.current();
    const listed = this.lists.current();
    const answer = await sendRequest("list", { query: "", filter: "all", date: "", offset: 0 });
    if (turn.stale()) {
      return;
    }
    const rows = Array.isArray(answer) ? answer : [];
    // A list reloaded meanwhile (after a first save, say) is newer than this one.
    if (!listed.stale()) {
      this.setList(rows);
    }
    let entry: Entry | null = null;
    if (typeof lastEntry === "string" && lastEntry !== "") {
      try {
        const stored = await sendRequest("get", { id: lastEntry });
        if (!stored.deleted) {
          entry = stored;
        }
      } catch {
        // An entry that cannot be read is simply not reopened.
      }
      if (turn.stale()) {
        return;
      }
    }
    if (entry === null && rows.length > 0) {
      entry = await sendRequest("get", { id: rows[0].id });
      if (turn.stale()) {
        return;
      }
    }
    if (!switched.stale()) {
      this.showEntry(entry);
    }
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
    const turn = this.host.turn();
    this.listTimer.start(listReloadDelayMs, () => {
      this.reloadEntryList().catch((error: unknown) => this.host.showError(error, turn));
    });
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
    const turn = this.host.turn();
    while (this.pendingImports.size > 0) {
      await Promise.all([...this.pendingImports]);
    }
    if (turn.stale()) {
      return;
    }
    this.flushTimer.cancel();
    for (let toggle = this.pendingToggle; toggle !== null; toggle = this.pendingToggle) {
      await toggle;
      if (this.pendingToggle === toggle) {
        break;
      }
    }
    if (turn.stale()) {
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
    if (changes.document !== undefined && changes.title === undefined && changes.date === undefined) {
      // Every reader of the state sees the new text now; the page is told once typing pauses.
      this.state = { ...this.state, currentEntry: next };
      this.drawTimer.start(documentDrawDelayMs, () => this.update({}));
    } else {
      this.update({ currentEntry: next });
    }
    if (next.revision === 0 && next.title.trim() === "" && !hasDocumentContent(next.document)) {
      this.autosave.emptyDraft(next);
      return;
    }
    this.autosave.update(next);
    const turn = this.host.turn();
    this.flushTimer.start(autosaveDelayMs, () => {
      this.host.flushAll().catch((error: unknown) => this.host.showError(error, turn));
    });
  }

  /** Opens a new draft (the new-entry buttons and Ctrl+N). */
  async createEntry(): Promise<void> {
    const turn = this.host.turn();
    const moved = allOf(turn, this.switches.next());
    try {
      await this.host.flushAll();
    } catch (error) {
      this.host.showError(error, turn);
      return;
    }
    if (moved.stale()) {
      return;
    }
    this.showEntry(newEntryDraft());
    this.setFilters({ listFilter: "all", dateFilter: "", searchQuery: "" });
    this.host.clearError();
  }

  /** Opens a listed entry (a click on its row), after saving what is pending. */
  async openEntry(id: string): Promise<void> {
    const turn = this.host.turn();
    const moved = allOf(turn, this.switches.next());
    try {
      await this.host.flushAll();
      if (moved.stale() || this.state.currentEntry?.id === id) {
        return;
      }
      const entry = await sendRequest("get", { id });
      if (moved.stale()) {
        return;
      }
      // Edits made while the entry was read belong to the entry still open.
      await this.host.flushAll();
      if (moved.stale()) {
        return;
      }
      this.showEntry(entry);
      await this.host.patchSettings({ lastEntry: id });
      this.host.clearError();
    } catch (error) {
      this.host.showError(error, turn);
    }
  }

  /** Loads the first page of the list for the current filters; only the newest answer counts. */
  async reloadEntryList(): Promise<void> {
    const listed = this.lists.next();
    const rows = await sendRequest("list", { ...listFields(this.state), offset: 0 });
    if (!listed.stale()) {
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
      const listed = this.lists.current();
      const fields = listFields(this.state);
      const rows = await sendRequest("list", { ...fields, offset: this.state.listRows.length });
      if (listed.stale() || JSON.stringify(listFields(this.state)) !== JSON.stringify(fields)) {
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
    const turn = this.host.turn();
    const toggle = this.toggles.next();
    if (field === "deleted") {
      this.update({ trashing: true });
    }
    try {
      await this.host.flushAll();
      while (this.autosave.dirty && !turn.stale()) {
        await this.flushDiary();
      }
      const open = this.state.currentEntry;
      if (turn.stale() || toggle.stale() || open?.id !== entry.id || open.revision === 0) {
        return;
      }
      // Held until its answer is taken in, so every flush waits for the new revision.
      const sent = (async () => {
        const revision = await sendRequest("toggle", { id: entry.id, field, value });
        const current = this.state.currentEntry;
        if (turn.stale() || current?.id !== entry.id) {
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
      if (!turn.stale()) {
        await this.reloadEntryList();
      }
    } catch (error) {
      this.host.showError(error, turn);
    } finally {
      if (!turn.stale()) {
        this.update({ trashing: false });
      }
    }
  }

  /** Opens the entry of a linked task's fragment and scrolls to the fragment once it is shown. */
  async jumpToFragment(target: FragmentTarget): Promise<void> {
    const turn = this.host.turn();
    try {
      await this.flushDiary();
      if (turn.stale()) {
        return;
      }
      const entry = await sendRequest("get", { id: target.entryId });
      if (turn.stale()) {
        return;
      }
      this.host.showDiaryView();
      this.setFilters({ listFilter: entry.deleted ? "trash" : "all" });
      this.showEntry(entry);
      this.update({ jumpTarget: { entryId: target.entryId, fragmentId: target.fragmentId } });
    } catch (error) {
      this.host.showError(error, turn);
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
    return entry?.title || entry?.date || uiTexts.journal;
  }

  /** What the PDF export prints: a copy of the open entry once its image imports have finished. */
  async capturePdf(): Promise<PdfCapture> {
    const turn = this.host.turn();
    const id = this.state.currentEntry?.id;
    while (this.pendingImports.size > 0) {
      await Promise.all([...this.pendingImports]);
    }
    const entry = this.state.currentEntry;
    if (turn.stale() || entry === null || entry.id !== id) {
      throw new Error(journalTexts.entryClosed);
    }
    const copy = structuredClone(entry);
    return { kind: "diary", title: copy.title, metadata: [dottedDate(copy.date)], document: copy.document };
  }

  /**
   * Writes the open entry unencrypted into a folder that the back end asks
   * for. True once it is written; false when the folder dialog was cancelled.
   */
  async exportEntry(): Promise<boolean> {
    const turn = this.host.turn();
    await this.host.flushAll();
    const entry = this.state.currentEntry;
    if (turn.stale() || entry === null) {
      return false;
    }
    const folder = await sendRequest("export", { id: entry.id });
    return folder !== null && !turn.stale();
  }

  /** The journal's part of a lock reset: everything but the list filter goes. */
  reset(): void {
    this.switches.advance();
    this.lists.advance();
    this.pendingImports.clear();
    this.flushTimer.cancel();
    this.listTimer.cancel();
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
    const turn = this.host.turn();
    const current = this.state.currentEntry;
    if (current !== null && current.id === saved.id) {
      this.update({ currentEntry: { ...current, revision: saved.revision, updatedAt: saved.updatedAt } });
      if (this.host.uiSettings.lastEntry !== saved.id) {
        this.host.saveSettingsPatch({ lastEntry: saved.id });
      }
    }
    this.reloadEntryList().catch((error: unknown) => this.host.showError(error, turn));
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
    this.listTimer.cancel();
  }
}
