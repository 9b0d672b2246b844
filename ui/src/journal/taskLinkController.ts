// The task links of the open diary entry: loads them with their tasks' states,
// turns selected text into a linked task (and undoes that while the notice
// lasts) and opens a linked task for the task dialog.
//
// Late answers are dropped by turns: the shell's epoch (stale after a lock),
// and the controller's own refresh and open turns (a newer call voids an
// older one's answers). One link operation runs at a
// time, with the editor read-only while its request is in flight, so the
// document a transaction was built on is still the editor's when the answer
// comes.
import type { Editor, EditorEvents } from "@tiptap/core";
import { TextSelection, type Selection, type SelectionBookmark, type Transaction } from "@tiptap/pm/state";
import type { Draft, Entry, Task, TaskLink } from "../core/records";
import { sendRequest } from "../core/request";
import { allOf, Generation, Store, Timeout, type Turn } from "../core/store";
import { journalTexts } from "../core/texts";
import type { LinkedFragment } from "../editor/taskLinks/taskLink";
import { addTaskLinkTransaction, removeTaskLinkTransaction } from "../editor/taskLinks/taskLinkProtection";
import { fragmentRanges, type FragmentRange } from "../editor/taskLinks/taskLinkRanges";
import { toSaveEntry } from "./entry";
import { loadTaskStates, toLinkedFragment } from "./linkedFragments";

/** The task-created notice disappears this long after it was set. */
export const taskNoticeMs = 10_000;

/** What the controller takes from the page shell and the diary. */
export interface TaskLinkHost {
  /** The present epoch's turn: stale once the vault was locked. */
  turn(): Turn;
  getEntry(): Entry | null;
  flushDiary(): Promise<void>;
  /** Adopts an entry as saved (the diary's `showEntry`). */
  apply(entry: Entry): void;
  /** Reloads the entry list. */
  refresh(): Promise<void>;
  /** Shows a failure as the page's error. */
  error(failure: unknown): void;
  /** Opens the link's entry and scrolls to its fragment. */
  jump(link: TaskLink): Promise<void>;
}

/** The task opened in the dialog, with the stored draft when it is this task's. */
export interface OpenedTask {
  task: Task;
  draft: Draft | null;
  /** The overview's draft id when the task was opened. */
  draftId: string | null;
}

export interface TaskCreatedNotice {
  fragmentId: string;
  task: Task;
}

export interface TaskLinkState {
  links: readonly LinkedFragment[];
  opened: OpenedTask | null;
  notice: TaskCreatedNotice | null;
  busy: boolean;
}

const initialState: TaskLinkState = { links: [], opened: null, notice: null, busy: false };

/** The ranges of a selection, sorted by start. */
function rangesOf(selection: Selection): FragmentRange[] {
  return selection.ranges.map((range) => ({ from: range.$from.pos, to: range.$to.pos })).sort((a, b) => a.from - b.from);
}

/** The transaction's result goes out as the entry's document. */
function entryWith(entry: Entry, tr: Transaction) {
  return { ...toSaveEntry(entry), document: tr.doc.toJSON() as Entry["document"] };
}

export class TaskLinkController extends Store<TaskLinkState> {
  private editor: Editor | null = null;
  private readonly refreshes = new Generation();
  private readonly opens = new Generation();
  private operation: Promise<void> | null = null;
  private dialogFlush: (() => Promise<void>) | null = null;
  private readonly noticeTimer = new Timeout();

  constructor(private readonly host: TaskLinkHost) {
    super(initialState);
  }

  /** Whenever the controller becomes active or inactive, or another entry is opened. */
  activate(active: boolean): void {
    this.refreshes.advance();
    this.opens.advance();
    if (active) {
      const turn = this.host.turn();
      this.refreshLinks().catch((failure: unknown) => this.fail(failure, turn));
      return;
    }
    this.editor = null;
    this.noticeTimer.cancel();
    this.update({ links: [], opened: null, notice: null, busy: false });
  }

  /** The open entry's editor, once it exists. */
  readonly ready = (editor: Editor): void => {
    this.editor = editor;
  };

  /** The task dialog's own flush while it is open, null when it goes. */
  readonly setDialogFlush = (flush: (() => Promise<void>) | null): void => {
    this.dialogFlush = flush;
  };

  /** Waits for the running link operation, then for the open task dialog. */
  async flush(): Promise<void> {
    await this.operation;
    await this.dialogFlush?.();
  }

  /** Loads the open entry's links with their tasks' titles and states. */
  async refreshLinks(): Promise<void> {
    const turn = allOf(this.host.turn(), this.refreshes.next());
    const current = () => !turn.stale();
    const rows = await sendRequest("taskLinks");
    if (turn.stale()) {
      return;
    }
    const entryId = this.host.getEntry()?.id;
    const mine = rows.filter((row) => row.entryId === entryId);
    if (mine.length === 0) {
      this.update({ links: [] });
      return;
    }
    const overview = await sendRequest("plannerOverview");
    if (turn.stale()) {
      return;
    }
    const tasks = await loadTaskStates([...new Set(mine.map((row) => row.taskId))], current);
    if (tasks === null) {
      return;
    }
    this.update({ links: mine.map((row) => toLinkedFragment(row, tasks.get(row.taskId), overview)) });
  }

  /** Makes the text from..to a new linked task (the editor's context-menu item). */
  readonly create = (editor: Editor, from: number, to: number): Promise<void> =>
    this.runLinkOperation(async (current) => {
      const selection = editor.state.selection;
      let bookmark: SelectionBookmark = (
        selection.from === from && selection.to === to ? selection : TextSelection.create(editor.state.doc, from, to)
      ).getBookmark();
      const follow = ({ transaction, appendedTransactions }: EditorEvents["transaction"]) => {
        for (const applied of [transaction, ...appendedTransactions]) {
          bookmark = bookmark.map(applied.mapping);
        }
      };
      editor.on("transaction", follow);
      try {
        await this.host.flushDiary();
      } finally {
        editor.off("transaction", follow);
      }
      const entry = this.host.getEntry();
      if (!current() || editor.isDestroyed || entry === null || entry.deleted) {
        return;
      }
      await this.whileReadOnly(editor, async () => {
        const fragmentId = crypto.randomUUID();
        const resolved = bookmark.resolve(editor.state.doc);
        const tr = addTaskLinkTransaction(editor, resolved.from, resolved.to, fragmentId, rangesOf(resolved));
        const reply = await sendRequest("createLinkedTask", {
          entry: entryWith(entry, tr),
          fragment: fragmentId,
          operation: crypto.randomUUID(),
        });
        if (!current() || editor.isDestroyed) {
          return;
        }
        editor.view.dispatch(tr.setMeta("preventUpdate", true));
        this.host.apply(reply.entry);
        this.setNotice({ fragmentId, task: reply.task });
        await this.refreshLinks();
        await this.host.refresh();
      });
    });

  /** Takes back the task of the notice (its "Отменить"). */
  readonly undo = (): Promise<void> =>
    this.runLinkOperation(async (current) => {
      await this.host.flushDiary();
      const entry = this.host.getEntry();
      const editor = this.editor;
      const notice = this.state.notice;
      if (
        entry === null ||
        editor === null ||
        editor.isDestroyed ||
        notice === null ||
        !current() ||
        !fragmentRanges(editor.state.doc).has(notice.fragmentId)
      ) {
        throw new Error(journalTexts.undoUnavailable);
      }
      await this.whileReadOnly(editor, async () => {
        const tr = removeTaskLinkTransaction(editor, notice.fragmentId);
        const saved = await sendRequest("undoLinkedTask", {
          entry: entryWith(entry, tr),
          fragment: notice.fragmentId,
          revision: notice.task.revision,
        });
        if (!current() || editor.isDestroyed) {
          return;
        }
        editor.view.dispatch(tr.setMeta("preventUpdate", true));
        this.host.apply(saved);
        this.clearNotice();
        await this.refreshLinks();
        await this.host.refresh();
      });
    });

  /** Opens the task of a linked fragment (its icon, the notice, the context menu). */
  readonly open = (fragmentId: string): void => {
    const epoch = this.host.turn();
    const turn = allOf(epoch, this.opens.next());
    const run = async () => {
      await this.host.flushDiary();
      const [links, overview] = await Promise.all([sendRequest("taskLinks"), sendRequest("plannerOverview")]);
      if (epoch.stale()) {
        return;
      }
      const link = links.find((row) => row.fragmentId === fragmentId);
      if (link === undefined) {
        throw new Error(journalTexts.taskUnavailable);
      }
      const [task, draft] = await Promise.all([
        sendRequest("getPlannerTask", { id: link.taskId }),
        overview.draftId === link.taskId ? sendRequest("getPlannerDraft") : Promise.resolve(null),
      ]);
      if (turn.stale()) {
        return;
      }
      if (draft !== null && draft.id !== task.id) {
        throw new Error(journalTexts.draftChanged);
      }
      this.update({ opened: { task, draft, draftId: overview.draftId } });
    };
    run().catch((failure: unknown) => this.fail(failure, turn));
  };

  /** The dialog's "Открыть фрагмент в дневнике": the dialog closes and the diary shows the fragment. */
  async openSource(link: TaskLink): Promise<void> {
    const turn = this.host.turn();
    try {
      await this.dialogFlush?.();
      this.update({ opened: null });
      await this.host.jump(link);
    } catch (failure) {
      this.fail(failure, turn);
    }
  }

  /** The dialog saved or closed: it goes, and the icons show the task's new state. */
  dialogDone(): void {
    const turn = this.host.turn();
    this.update({ opened: null });
    this.refreshLinks().catch((failure: unknown) => this.fail(failure, turn));
  }

  /** Runs one link operation unless one is running; its failure is shown, `busy` cleared at its end. */
  private runLinkOperation(work: (current: () => boolean) => Promise<void>): Promise<void> {
    if (this.operation !== null) {
      return Promise.resolve();
    }
    const turn = this.host.turn();
    const current = () => !turn.stale();
    let settle = () => {};
    this.operation = new Promise<void>((resolve) => {
      settle = resolve;
    });
    return (async () => {
      try {
        await work(current);
      } catch (failure) {
        this.fail(failure, turn);
      } finally {
        if (current()) {
          this.update({ busy: false });
        }
        this.operation = null;
        settle();
      }
    })();
  }

  /** Sets `busy` and keeps the editor read-only (without an update) while `work` runs. */
  private async whileReadOnly(editor: Editor, work: () => Promise<void>): Promise<void> {
    this.update({ busy: true });
    editor.setEditable(false, false);
    try {
      await work();
    } finally {
      if (!editor.isDestroyed) {
        editor.setEditable(true, false);
      }
    }
  }

  private fail(failure: unknown, turn: Turn): void {
    if (!turn.stale()) {
      this.host.error(failure);
    }
  }

  private setNotice(notice: TaskCreatedNotice): void {
    this.update({ notice });
    this.noticeTimer.start(taskNoticeMs, () => this.update({ notice: null }));
  }

  private clearNotice(): void {
    this.noticeTimer.cancel();
    this.update({ notice: null });
  }
}
