// What the diary's task-link controller shows over the page: the dialog of the
// opened linked task and the notice of a task just made from diary text.
import { useMemo } from "react";
import type { Entry } from "../core/records";
import { uiTexts } from "../core/texts";
import { openTaskLabel } from "../editor/taskLinks/taskLinkDecorations";
import type { OpenedTask, TaskLinkController, TaskLinkState } from "../journal/taskLinkController";
import { TaskDialog } from "../planner/TaskDialog";
import { toTaskDraft } from "../planner/taskDraft";

export const otherDraftText = "Открыт другой черновик. Задача доступна только для просмотра.";

function LinkedTaskDialog({ controller, opened }: { controller: TaskLinkController; opened: OpenedTask }) {
  const { task, draft, draftId } = opened;
  const initial = useMemo(() => draft ?? toTaskDraft(task), [draft, task]);
  const otherDraft = draftId !== null && draftId !== task.id;
  return (
    <TaskDialog
      key={task.id}
      initial={initial}
      recovered={draft !== null}
      readOnly={task.archived || task.deleted || otherDraft}
      readOnlyReason={otherDraft ? otherDraftText : undefined}
      onSource={(link) => void controller.openSource(link)}
      onSaved={() => controller.dialogDone()}
      onClose={() => controller.dialogDone()}
      flushRef={controller.setDialogFlush}
    />
  );
}

export interface TaskLinkUiProps {
  controller: TaskLinkController;
  state: TaskLinkState;
  active: boolean;
  entry: Entry | null;
}

export function TaskLinkUi({ controller, state, active, entry }: TaskLinkUiProps) {
  if (!active) {
    return null;
  }
  const { opened, notice, busy, links } = state;
  const undoable =
    notice !== null &&
    entry !== null &&
    !entry.deleted &&
    links.some((link) => link.fragmentId === notice.fragmentId && link.entryId === entry.id);
  return (
    <>
      {opened !== null && <LinkedTaskDialog controller={controller} opened={opened} />}
      {notice !== null && (
        <div className="notice task-created-notice" role="status">
          <span>Задача создана</span>
          <button type="button" disabled={busy} onClick={() => controller.open(notice.fragmentId)}>
            {openTaskLabel}
          </button>
          <button type="button" disabled={busy || !undoable} onClick={() => void controller.undo()}>
            {uiTexts.undo}
          </button>
        </div>
      )}
    </>
  );
}
