// The board's pure rules: which list a task belongs to, the filters, the
// cards grouped by stage, how a change reply merges into the held cards, and
// where a move lands when a filter hides some cards. The board's store and its
// drawing take every decision about cards from here.
import type { PlannerChanged, PlannerOverview, Task } from "../core/records";
import { dottedDate } from "../editor/dates";
import { plannerTexts, taskTexts } from "../core/texts";

/** The three lists of the planner. */
export type PlannerView = "active" | "archived" | "deleted";

export interface PlannerFilters {
  /** null = any assignee, "none" = tasks without one, else one assignee's id. */
  assigneeId: string | null;
  /** The title search as typed. */
  query: string;
}

export const defaultPlannerFilters: PlannerFilters = { assigneeId: null, query: "" };

/** The last overview with the cards of the list they were loaded for. */
export interface BoardState extends PlannerOverview {
  view: PlannerView;
  tasks: Task[];
}

/** Where a card is placed: its stage (null = the inbox) and the card it stands before (null = the end). */
export interface Placement {
  stage: string | null;
  before: string | null;
}

export function normalizeSearchTitle(text: string): string {
  return text.trim().toLowerCase();
}

/** The list a task is shown in. */
export function cardView(task: Pick<Task, "archived" | "deleted">): PlannerView {
  if (task.deleted) return "deleted";
  return task.archived ? "archived" : "active";
}

/** Whether a filter is set: only the active list filters, and a query of blanks is no filter. */
export function filterSet(view: PlannerView, filters: PlannerFilters): boolean {
  return view === "active" && (filters.assigneeId !== null || normalizeSearchTitle(filters.query) !== "");
}

export function matchesPlannerFilters(task: Task, filters: PlannerFilters, normalizedTitle = normalizeSearchTitle(task.title)): boolean {
  const assignee = task.assigneeId ?? "none";
  if (filters.assigneeId !== null && filters.assigneeId !== assignee) return false;
  return normalizedTitle.includes(normalizeSearchTitle(filters.query));
}

/** Normalised titles, computed once per card list. */
const normalizedTitles = new WeakMap<Task[], string[]>();

/** The cards that match; the same list object when no filter is set. */
export function applyPlannerFilters(tasks: Task[], view: PlannerView, filters: PlannerFilters): Task[] {
  if (!filterSet(view, filters)) return tasks;
  let titles = normalizedTitles.get(tasks);
  if (titles === undefined) {
    titles = tasks.map((task) => normalizeSearchTitle(task.title));
    normalizedTitles.set(tasks, titles);
  }
  const known = titles;
  return tasks.filter((task, index) => matchesPlannerFilters(task, filters, known[index]));
}

/** The cards of one stage (key "" for the inbox) in board order. */
export type StageGroups = Map<string, Task[]>;

export const inboxKey = "";

export function stageKey(stage: string | null): string {
  return stage ?? inboxKey;
}

/** Cards by stage, each group by `position`, ties by `id` in locale order. */
export function groupByStage(tasks: Task[]): StageGroups {
  const groups: StageGroups = new Map();
  for (const task of tasks) {
    const key = stageKey(task.stageId);
    const group = groups.get(key);
    if (group === undefined) groups.set(key, [task]);
    else group.push(task);
  }
  for (const group of groups.values()) {
    group.sort((a, b) => a.position - b.position || a.id.localeCompare(b.id));
  }
  return groups;
}

export function groupOf(groups: StageGroups, stage: string | null): Task[] {
  return groups.get(stageKey(stage)) ?? [];
}

/** The id of the card after `id` in its group, or null when it is last or absent. */
export function followingId(group: Task[], id: string): string | null {
  const index = group.findIndex((task) => task.id === id);
  return index >= 0 && index + 1 < group.length ? group[index + 1].id : null;
}

/**
 * The held cards after a change reply: a task whose list is no longer the
 * state's list leaves it; one that belongs to it replaces its held card in
 * place, or joins at the end in the active list.
 */
export function mergePlannerChange(state: BoardState, reply: PlannerChanged): BoardState {
  const cards = new Map(state.tasks.map((task) => [task.id, task]));
  for (const task of reply.changed) {
    if (cardView(task) !== state.view) {
      cards.delete(task.id);
    } else if (state.view === "active" || cards.has(task.id)) {
      cards.set(task.id, task);
    }
  }
  const { changed: _changed, ...overview } = reply;
  return { ...overview, view: state.view, tasks: [...cards.values()] };
}

/**
 * The `before` to send for a move to the end of a filtered column's visible
 * cards (`before` null): right after the last visible card, ahead of the
 * hidden cards behind it. A non-null `before` is a visible card and is sent
 * as it is.
 */
export function insertionUnderFilter(full: Task[], visible: Task[], movedId: string, before: string | null): string | null {
  if (before !== null) return before;
  let anchor = visible.length > 0 ? visible[visible.length - 1] : undefined;
  if (anchor?.id === movedId) anchor = visible.length > 1 ? visible[visible.length - 2] : undefined;
  if (anchor === undefined) return null;
  const index = full.findIndex((task) => task.id === anchor.id);
  if (index < 0) return null;
  let next = index + 1;
  if (full[next]?.id === movedId) next += 1;
  return full[next]?.id ?? null;
}

/** Where "Выше" and "Ниже" put a card in its visible group, or null when it cannot go that way. */
export function stepPlacement(visible: Task[], id: string, direction: -1 | 1): string | null | undefined {
  const index = visible.findIndex((task) => task.id === id);
  if (index < 0) return undefined;
  if (direction < 0) return index > 0 ? visible[index - 1].id : undefined;
  if (index + 1 >= visible.length) return undefined;
  return visible[index + 2]?.id ?? null;
}

export interface DateBadgeView {
  overdue: boolean;
  dateTime: string;
  title: string;
  text: string;
}

/** The date badge of a card; null when it has neither date. */
export function dateBadge(task: Pick<Task, "startDate" | "deadline">, today: string, completed: boolean): DateBadgeView | null {
  const { startDate: start, deadline } = task;
  if (start === null && deadline === null) return null;
  const overdue = deadline !== null && !completed && deadline < today;
  const title = [start !== null ? `${taskTexts.start}: ${dottedDate(start)}` : "", deadline !== null ? `${taskTexts.deadline}: ${dottedDate(deadline)}` : ""]
    .filter((part) => part !== "")
    .join(" · ");
  let text: string;
  if (deadline === null) text = `${taskTexts.start} · ${dottedDate(start ?? "")}`;
  else if (start !== null && start !== deadline) text = `${dottedDate(start)} → ${dottedDate(deadline)}`;
  else text = dottedDate(deadline);
  return { overdue, dateTime: deadline ?? start ?? "", title, text: overdue ? `${plannerTexts.overdue} · ${text}` : text };
}
