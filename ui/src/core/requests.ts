// The catalogue of every request the back end decodes: for each type its
// fields (the keys beside `type`) and the JSON value it answers. `sendRequest`
// takes its types from here, so a misspelt type, a missing or extra field, a
// field of the wrong type or a misread answer is a compile error.
//
// A request answered `null` when its file dialog is cancelled says so in its
// answer type. Requests without fields have `NoFields`.
import type {
  Assignee,
  AssigneeChange,
  Attachment,
  Draft,
  EncodedFile,
  Entry,
  EntrySummary,
  HistoryQuery,
  PlannerChange,
  PlannerChanged,
  PlannerOverview,
  PlannerTaskQuery,
  Preferences,
  SaveEntry,
  Task,
  TaskHistoryPage,
  TaskLink,
  VaultStatus,
} from "./records";

export type NoFields = { [key: string]: never };

interface Request<Fields, Answer> {
  fields: Fields;
  answer: Answer;
}

/** Every request type with its fields and its answer, in the back end's order. */
export interface RequestCatalogue {
  beginPdfExport: Request<{ name: string }, string | null>; // the export's operation id
  printPdfExport: Request<{ operation: string }, true>;
  cancelPdfExport: Request<{ operation: string }, true>;
  appearance: Request<NoFields, Preferences>;
  setAppearance: Request<{ value: Preferences }, Preferences>;
  appearanceReady: Request<NoFields, true>;
  taskHistory: Request<{ query: HistoryQuery }, TaskHistoryPage>;
  taskLinks: Request<NoFields, TaskLink[]>;
  createLinkedTask: Request<{ entry: SaveEntry; fragment: string; operation: string }, { entry: Entry; task: Task }>;
  undoLinkedTask: Request<{ entry: SaveEntry; fragment: string; revision: number }, Entry>;
  assignees: Request<NoFields, Assignee[]>;
  assigneeChange: Request<{ change: AssigneeChange }, Assignee[]>;
  plannerOverview: Request<NoFields, PlannerOverview>;
  plannerCards: Request<{ view: string; after?: string | null }, Task[]>;
  getPlannerTask: Request<{ id: string }, Task>;
  getPlannerDraft: Request<NoFields, Draft | null>;
  plannerTaskStates: Request<{ ids: string[] }, Task[]>;
  queryPlannerTasks: Request<{ query: PlannerTaskQuery }, Task[]>; // decoded and served, not sent by the page
  savePlannerDraft: Request<{ draft?: Draft | null }, true>;
  plannerChange: Request<{ change: PlannerChange }, PlannerChanged>;
  status: Request<NoFields, VaultStatus>;
  create: Request<{ password: string }, { recoveryKey: string }>;
  unlock: Request<{ credential: string; recovery: boolean }, true>;
  confirmRecovery: Request<{ key: string }, true>;
  pendingRecovery: Request<NoFields, string | null>;
  lock: Request<{ automatic?: boolean }, boolean>;
  touch: Request<NoFields, true>;
  list: Request<{ query: string; filter: string; date: string; offset: number }, EntrySummary[]>;
  get: Request<{ id: string }, Entry>;
  save: Request<{ entry: SaveEntry }, Entry>;
  toggle: Request<{ id: string; field: "favorite" | "deleted"; value: boolean }, number>; // the new revision
  settings: Request<NoFields, unknown>; // the stored settings object, checked by the page
  setSettings: Request<{ value: unknown }, true>;
  changePassword: Request<{ password: string }, true>;
  addAttachment: Request<NoFields, Attachment | null>;
  clipboardImageFiles: Request<NoFields, EncodedFile[]>;
  addPastedImage: Request<{ data: string }, Attachment>;
  readAttachment: Request<{ id: string }, EncodedFile>;
  saveAttachment: Request<{ id: string }, true | null>;
  backup: Request<NoFields, true | null>;
  dailyBackup: Request<NoFields, true>;
  restore: Request<{ credential: string; recovery: boolean }, true | null>;
  export: Request<{ id: string }, string | null>; // the folder written
  close: Request<NoFields, true>;
  openLink: Request<{ url: string }, true>;
}

export type RequestType = keyof RequestCatalogue;
export type RequestFields<K extends RequestType> = RequestCatalogue[K]["fields"];
export type RequestAnswer<K extends RequestType> = RequestCatalogue[K]["answer"];

/** The fields argument: it may be left out when every field may be. */
export type FieldsArgument<K extends RequestType> =
  RequestFields<K> extends NoFields
    ? [fields?: NoFields]
    : Partial<RequestFields<K>> extends RequestFields<K>
      ? [fields?: RequestFields<K>]
      : [fields: RequestFields<K>];
