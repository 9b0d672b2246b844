// The planner board's state while it is shown: the last overview with the
// cards of the selected list, the filters, the one change in flight, the
// opening of a task and the dialog input. The board owns no data: every load
// replaces the copy, every change reply merges into it, and two generations
// of turns drop the answers that a later load, merge or opening has overtaken.
import { isoLocalDate } from "../core/dates";
import type { Draft, PlannerChange, PlannerChanged, Task } from "../core/records";
import { errorText, sendRequest } from "../core/request";
import { Generation, Store, Timeout, type Turn } from "../core/store";
import { plannerTexts } from "../core/texts";
import {
  applyPlannerFilters,
  defaultPlannerFilters,
  filterSet,
  followingId,
  groupByStage,
  groupOf,
  insertionUnderFilter,
  matchesPlannerFilters,
  mergePlannerChange,
  type BoardState,
  type Placement,
  type PlannerFilters,
  type PlannerView,
  type StageGroups,
} from "./board";
import { newTaskDraft, toTaskDraft } from "./taskDraft";

export interface DialogInput {
  initial: Draft;
  readOnly: boolean;
  recovered: boolean;
}

export interface PendingMove extends Placement {
  id: string;
}

export interface BoardViewState {
  /** The selected list. */
  view: PlannerView;
  /** The last load; it counts only while its `view` is the selected list (see `held`). */
  board: BoardState | null;
  filters: PlannerFilters;
  error: string;
  saving: boolean;
  opening: boolean;
  loadingMore: boolean;
  today: string;
  savedHidden: boolean;
  dialog: DialogInput | null;
  pendingMove: PendingMove | null;
}

/** The cards as the board draws them: filtered, and grouped over all and over the filtered cards. */
export interface BoardCards {
  filtered: Task[];
  filtering: boolean;
  groups: StageGroups;
  visibleGroups: StageGroups;
}

/** `today` is recomputed this often. */
export const todayIntervalMs = 30_000;
/** The note that a saved task is hidden by the filter stays this long. */
export const savedHiddenMs = 6000;

export function held(state: BoardViewState): BoardState | null {
  return state.board !== null && state.board.view === state.view ? state.board : null;
}

/** Whether a task draft is stored: the board then accepts no change but discarding it. */
export function draftStored(state: BoardViewState): boolean {
  return (held(state)?.draftId ?? null) !== null;
}

/** A `plannerChange` answer, as the stage settings announce it. */
export function isChangeReply(value: unknown): value is PlannerChanged {
  if (typeof value !== "object" || value === null) return false;
  const reply = value as Partial<Record<keyof PlannerChanged, unknown>>;
  return (
    Array.isArray(reply.changed) &&
    Array.isArray(reply.stages) &&
    typeof reply.revision === "number" &&
    typeof reply.counts === "object" &&
    reply.counts !== null
  );
}

const emptyCards: BoardCards = { filtered: [], filtering: false, groups: new Map(), visibleGroups: new Map() };

export class BoardStore extends Store<BoardViewState> {
  private mounted = false;
  /** Loads, pages and merges: a newer one voids an older load's or page's answer. */
  private readonly loads = new Generation();
  /** Task openings: a newer one, a flush or leaving the board voids an older one. */
  private readonly opens = new Generation();
  private lastChange: Promise<unknown> = Promise.resolve();
  private todayTimer: ReturnType<typeof setInterval> | null = null;
  private readonly savedHiddenTimer = new Timeout();
  private cardsMemo: { tasks: Task[]; filters: PlannerFilters; view: PlannerView; cards: BoardCards } | null = null;
  /** The open task dialog's flush, registered by the dialog. */
  dialogFlush: (() => Promise<void>) | null = null;

  readonly setDialogFlush = (flush: (() => Promise<void>) | null): void => {
    this.dialogFlush = flush;
  };

  constructor() {
    super({
      view: "active",
      board: null,
      filters: defaultPlannerFilters,
      error: "",
      saving: false,
      opening: false,
      loadingMore: false,
      today: isoLocalDate(),
      savedHidden: false,
      dialog: null,
      pendingMove: null,
    });
  }

  /** The board is shown (again, or for another list): load it and keep `today` current. */
  show(): void {
    this.mounted = true;
    this.update({ opening: false, today: isoLocalDate() });
    this.todayTimer = setInterval(() => this.update({ today: isoLocalDate() }), todayIntervalMs);
    void this.loadBoard();
  }

  /** The board or its list is left: every answer still on its way is dropped. */
  hide(): void {
    this.mounted = false;
    this.loads.advance();
    this.opens.advance();
    if (this.todayTimer !== null) clearInterval(this.todayTimer);
    this.todayTimer = null;
    this.savedHiddenTimer.cancel();
  }

  selectView(view: PlannerView): void {
    if (view === this.state.view || this.state.saving) return;
    this.hide();
    this.update({ view, loadingMore: false });
    this.show();
  }

  /** The filtered cards and the groups, recomputed only when the cards or filters change. */
  cards(): BoardCards {
    const board = held(this.state);
    if (board === null) return emptyCards;
    const { filters, view } = this.state;
    const memo = this.cardsMemo;
    if (memo !== null && memo.tasks === board.tasks && memo.filters === filters && memo.view === view) return memo.cards;
    const filtered = applyPlannerFilters(board.tasks, view, filters);
    const groups = groupByStage(board.tasks);
    const cards = { filtered, filtering: filtered !== board.tasks, groups, visibleGroups: filtered === board.tasks ? groups : groupByStage(filtered) };
    this.cardsMemo = { tasks: board.tasks, filters, view, cards };
    return cards;
  }

  async loadBoard(): Promise<void> {
    const turn = this.loads.next();
    const view = this.state.view;
    this.update({ loadingMore: false });
    try {
      const [overview, tasks] = await Promise.all([sendRequest("plannerOverview"), sendRequest("plannerCards", { view, after: null })]);
      if (this.current(turn)) {
        this.update({ board: { ...overview, view, tasks }, error: "" });
      }
    } catch (error) {
      if (this.current(turn)) this.update({ error: errorText(error) });
    }
  }

  /** The next page of the archive or the trash. */
  async loadMoreCards(): Promise<void> {
    const board = held(this.state);
    const { view, loadingMore, saving } = this.state;
    if (board === null || loadingMore || saving || view === "active" || board.tasks.length >= board.counts[view]) return;
    const turn = this.loads.next();
    this.update({ loadingMore: true });
    try {
      const after = board.tasks.length > 0 ? board.tasks[board.tasks.length - 1].id : null;
      const page = await sendRequest("plannerCards", { view, after });
      if (!this.current(turn)) return;
      if (page.length === 0) {
        await this.loadBoard();
        return;
      }
      const current = held(this.state);
      if (current !== null) this.update({ board: { ...current, tasks: [...current.tasks, ...page] } });
    } catch (error) {
      if (this.current(turn)) this.update({ error: errorText(error) });
    } finally {
      if (!turn.stale()) this.update({ loadingMore: false });
    }
  }

  /** Merges a change reply into the held cards; loads and pages in flight are dropped. */
  mergeBoardResult(reply: PlannerChanged): void {
    const board = held(this.state);
    if (board === null) return;
    this.loads.advance();
    this.update({ loadingMore: false, board: mergePlannerChange(board, reply) });
  }

  /** "planner-updated": a change reply merges; anything else, or no state held, reloads. */
  plannerUpdated(event: Event): void {
    const detail = event instanceof CustomEvent ? (event.detail as unknown) : undefined;
    if (held(this.state) !== null && isChangeReply(detail)) this.mergeBoardResult(detail);
    else void this.loadBoard();
  }

  /** Sends one change; a failure reloads the board and then shows its text. */
  async sendPlannerChange(change: PlannerChange): Promise<void> {
    if (this.state.saving || (draftStored(this.state) && change.action !== "draft")) return;
    this.update({ saving: true, error: "" });
    const request = sendRequest("plannerChange", { change });
    this.lastChange = request.then(
      () => undefined,
      () => undefined,
    );
    try {
      const reply = await request;
      if (this.mounted) this.mergeBoardResult(reply);
    } catch (error) {
      if (this.mounted) {
        await this.loadBoard();
        this.update({ error: errorText(error) });
      }
    } finally {
      this.update({ pendingMove: null, saving: false });
    }
  }

  /** Moves a card before `before` (null = the end of the stage's visible cards). */
  moveCard(id: string, stage: string | null, before: string | null): void {
    const board = held(this.state);
    const card = board?.tasks.find((task) => task.id === id);
    if (card === undefined || before === id || this.state.saving || draftStored(this.state)) return;
    const { filtering, groups, visibleGroups } = this.cards();
    if (stage === card.stageId && followingId(groupOf(visibleGroups, stage), id) === before) return;
    const sent = filtering ? insertionUnderFilter(groupOf(groups, stage), groupOf(visibleGroups, stage), id, before) : before;
    this.update({ pendingMove: { id, stage, before } });
    void this.sendPlannerChange({ action: "move", id, revision: card.revision, stage, before: sent });
  }

  setCardFlag(card: Task, field: "archived" | "deleted", value: boolean): void {
    void this.sendPlannerChange({ action: "flag", id: card.id, revision: card.revision, field, value });
  }

  deleteDraft(): void {
    void this.sendPlannerChange({ action: "draft", draft: null });
  }

  setFilters(filters: PlannerFilters): void {
    this.savedHiddenTimer.cancel();
    this.update({ filters, savedHidden: false });
  }

  startNewTask(): void {
    const { dialog, saving, opening } = this.state;
    if (held(this.state) === null || draftStored(this.state) || dialog !== null || saving || opening) return;
    this.update({ dialog: { initial: newTaskDraft(), readOnly: false, recovered: false } });
  }

  /** Opens a card in the dialog, or, without a card, the stored draft. */
  async openTask(card?: Task): Promise<void> {
    if (this.state.saving || (card !== undefined && draftStored(this.state))) return;
    const turn = this.opens.next();
    const current = () => this.current(turn);
    this.update({ opening: true });
    try {
      if (card !== undefined) {
        const task = await sendRequest("getPlannerTask", { id: card.id });
        if (current()) {
          this.update({ dialog: { initial: toTaskDraft(task), readOnly: task.archived || task.deleted, recovered: false } });
        }
      } else {
        const draft = await sendRequest("getPlannerDraft");
        if (draft === null || draft.id !== held(this.state)?.draftId) throw new Error(plannerTexts.draftGone);
        if (current()) this.update({ dialog: { initial: draft, readOnly: false, recovered: true } });
      }
    } catch (error) {
      if (current()) this.update({ error: errorText(error) });
    } finally {
      if (current()) this.update({ opening: false });
    }
  }

  /** The dialog saved its task (or restored it) and answered the change reply. */
  dialogSaved(reply: PlannerChanged): void {
    const { dialog, filters, view } = this.state;
    const task = reply.changed.find((changed) => changed.id === dialog?.initial.id);
    if (task !== undefined && filterSet(view, filters) && !matchesPlannerFilters(task, filters)) {
      this.update({ savedHidden: true });
      this.savedHiddenTimer.start(savedHiddenMs, () => this.update({ savedHidden: false }));
    }
    this.mergeBoardResult(reply);
    this.update({ dialog: null });
  }

  /** The dialog closed; an editable one has removed the stored draft before. */
  dialogClosed(): void {
    const readOnly = this.state.dialog?.readOnly ?? true;
    const board = held(this.state);
    this.update({ dialog: null });
    if (!readOnly && board !== null) this.update({ board: { ...board, draftId: null, draftTitle: null } });
  }

  /** Drops an opening in flight, waits for the dialog's draft and then for the last change. */
  async flush(): Promise<void> {
    this.opens.advance();
    this.update({ opening: false });
    await this.dialogFlush?.();
    await this.lastChange;
  }

  /** Whether an answer of `turn` still counts: the board is shown and no newer turn was taken. */
  private current(turn: Turn): boolean {
    return this.mounted && !turn.stale();
  }
}
