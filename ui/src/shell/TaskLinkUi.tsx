// What the diary's task-link controller shows over the page: the dialog of the
// opened linked task and the notice of a task just made from diary text.
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { Entry } from "../core/records";
import { editorTexts, taskTexts, uiTexts } from "../core/texts";
import type { OpenedTask, TaskLinkController, TaskLinkState } from "../journal/taskLinkController";
import { TaskDialog } from "../planner/TaskDialog";
import { toTaskDraft } from "../planner/taskDraft";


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
      readOnlyReason={otherDraft ? taskTexts.otherDraft : undefined}
      onSource={(link) => void controller.openSource(link)}
      onSaved={() => controller.dialogDone()}
      onClose={() => controller.dialogDone()}
      flushRef={controller.setDialogFlush}
    />
  );
}

const noticeGap = 10;

/**
 * Where the notice stands: in the journal's footer, between the word count
 * and the footer's buttons, when it fits there; otherwise the stylesheet's
 * place just above the footer at the right. Either way it covers neither the
 * text nor the count.
 */
function useNoticePlace(shown: boolean) {
  const notice = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<CSSProperties | undefined>(undefined);
  useLayoutEffect(() => {
    const element = notice.current;
    const footer = document.querySelector<HTMLElement>(".journal-footer");
    if (!shown || element === null || footer === null) return;
    const measure = () => {
      const box = footer.getBoundingClientRect();
      const texts = [...footer.querySelectorAll(":scope > span")].map((span) => span.getBoundingClientRect().right);
      const buttons = [...footer.querySelectorAll(":scope > button")].map((button) => button.getBoundingClientRect().left);
      const from = Math.max(box.left, ...texts) + noticeGap;
      const to = Math.min(box.right, ...buttons) - noticeGap;
      const { width, height } = element.getBoundingClientRect();
      setPlace(
        box.height > 0 && to - from >= width
          ? ({ "--notice-left": `${to - width}px`, "--notice-bottom": `${window.innerHeight - box.bottom + (box.height - height) / 2}px` } as CSSProperties)
          : undefined,
      );
    };
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(footer);
    observer?.observe(element);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [shown]);
  return { notice, place };
}

export interface TaskLinkUiProps {
  controller: TaskLinkController;
  state: TaskLinkState;
  active: boolean;
  entry: Entry | null;
}

export function TaskLinkUi({ controller, state, active, entry }: TaskLinkUiProps) {
  const { opened, notice, busy, links } = state;
  const placed = useNoticePlace(active && notice !== null);
  if (!active) {
    return null;
  }
  const undoable =
    notice !== null &&
    entry !== null &&
    !entry.deleted &&
    links.some((link) => link.fragmentId === notice.fragmentId && link.entryId === entry.id);
  return (
    <>
      {opened !== null && <LinkedTaskDialog controller={controller} opened={opened} />}
      {notice !== null && (
        <div ref={placed.notice} className={placed.place ? "notice task-created-notice in-footer" : "notice task-created-notice"} style={placed.place} role="status">
          <span>{taskTexts.created}</span>
          <button type="button" disabled={busy} onClick={() => controller.open(notice.fragmentId)}>
            {editorTexts.openTask}
          </button>
          <button type="button" disabled={busy || !undoable} onClick={() => void controller.undo()}>
            {uiTexts.undo}
          </button>
        </div>
      )}
    </>
  );
}
