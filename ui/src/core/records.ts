// The records that travel between the page and the back end: what requests
// carry and what they answer. Plain types only, so every folder of the page
// can name them without depending on the folder that works with them.

/** A node of the rich-text document tree (the editor's JSON). */
export interface DocNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: DocNode[];
  marks?: { type: string; attrs?: Record<string, unknown> }[];
  text?: string;
}

/** An entry as `get` and `save` answer it, or a new draft that exists only on the page. */
export interface Entry {
  id: string;
  date: string;
  title: string;
  document: DocNode;
  favorite: boolean;
  deleted: boolean;
  createdAt: string;
  updatedAt: string;
  revision: number;
}

/** One row of the entry list as `list` answers it. */
export interface EntrySummary {
  id: string;
  date: string;
  title: string;
  excerpt: string;
  favorite: boolean;
  deleted: boolean;
  updatedAt: string;
}

/** The fields that `save` (and the task-link requests) carry for an entry. */
export interface SaveEntry {
  id: string;
  date: string;
  title: string;
  document: DocNode;
  revision: number;
}

/** An attachment record: `addAttachment` and `addPastedImage` answer it. */
export interface Attachment {
  id: string;
  name: string;
  mime: string;
  size: number;
}

/** The answer of `readAttachment` and one entry of `clipboardImageFiles`. */
export interface EncodedFile {
  data: string;
  mime: string;
}

export type Theme = "dark" | "light";

/** The appearance record: `appearance` answers it, `setAppearance` carries it. */
export interface Preferences {
  theme: Theme;
}

/** The answer of `status`. */
export interface VaultStatus {
  exists: boolean;
  unlocked: boolean;
}

// The planner's records.

/** One task of the board; `document` only where the task was read with it. */
export interface Task {
  id: string;
  title: string;
  document?: DocNode;
  excerpt: string;
  startDate: string | null;
  deadline: string | null;
  assigneeId: string | null;
  stageId: string | null;
  position: number;
  archived: boolean;
  deleted: boolean;
  revision: number;
  updatedAt: string;
}

/** The task being edited, as the task dialog keeps it; `revision` 0 for a task never saved. */
export interface Draft {
  id: string;
  title: string;
  document: unknown;
  startDate: string | null;
  deadline: string | null;
  assigneeId: string | null;
  revision: number;
}

/** One column of the board. */
export interface Stage {
  id: string;
  title: string;
  completed: boolean;
}

/** The answer of `plannerOverview`. */
export interface PlannerOverview {
  counts: { active: number; archived: number; deleted: number };
  draftId: string | null;
  draftTitle: string | null;
  revision: number;
  stages: Stage[];
}

/** The answer of `plannerChange`: the overview and every task the change wrote. */
export interface PlannerChanged extends PlannerOverview {
  changed: Task[];
}

/** The `change` of `plannerChange`, tagged by `action`. */
export type PlannerChange =
  | { action: "save"; draft: Draft }
  | { action: "draft"; draft: Draft | null }
  | { action: "move"; id: string; revision: number; stage: string | null; before: string | null }
  | { action: "flag"; id: string; revision: number; field: string; value: boolean }
  | { action: "stages"; stages: Stage[]; revision: number; removed: string | null; destination: string | null };

/** The `query` of `queryPlannerTasks`; every key may be left out. */
export interface PlannerTaskQuery {
  view?: string;
  from?: string | null;
  to?: string | null;
  includeUndated?: boolean;
  assigneeId?: string | null;
  stageId?: string | null;
  search?: string;
  after?: string | null;
}

/** Where a page of task history continues. */
export interface HistoryCursor {
  epochMs: number;
  id: number;
  throughId: number;
}

export type AssigneeFilter = { mode: "all" } | { mode: "none" } | { mode: "person"; id: string };

/** The `query` of `taskHistory`. */
export interface HistoryQuery {
  taskId?: string | null;
  from?: string | null;
  to?: string | null;
  assignee: AssigneeFilter;
  kinds: string[];
  cursor?: HistoryCursor | null;
}

/** One stored history event of a task. */
export interface TaskEvent {
  id: number;
  taskId: string;
  revision: number;
  occurredAt: string;
  kind: string;
  reason: string;
  payload: unknown;
  operationId: string | null;
  localDate: string | null;
  utcOffset: number | null;
  context: unknown;
  incomplete: boolean;
}

/** The answer of `taskHistory`: one page of events and where the next begins. */
export interface TaskHistoryPage {
  events: TaskEvent[];
  next: HistoryCursor | null;
}

/** A person tasks are assigned to. */
export interface Assignee {
  id: string;
  name: string;
  archived: boolean;
  revision: number;
  createdAt: string;
  updatedAt: string;
}

/** The `change` of `assigneeChange`, tagged by `action`. */
export type AssigneeChange =
  | { action: "create"; id: string; name: string }
  | { action: "rename"; id: string; revision: number; name: string }
  | { action: "archive"; id: string; revision: number; archived: boolean };

/** A diary fragment linked to the task made from it. */
export interface TaskLink {
  active: boolean;
  entryId: string;
  fragmentId: string;
  taskId: string;
}
