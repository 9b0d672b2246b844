// The modal dialog in which one planner task is created, edited, viewed or
// restored: title, assignee, dates and a rich-text description, autosaved as
// the one stored draft; a second tab shows the task's history.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import type { DocNode, Draft, PlannerChanged, Task, TaskLink } from "../core/records";
import { errorText, sendRequest } from "../core/request";
import { plannerSettingsTexts, plannerTexts, taskTexts, uiTexts } from "../core/texts";
import { dottedDate } from "../editor/dates";
import { JournalEditor } from "../editor/JournalEditor";
import type { PdfSource } from "../editor/pdfSource";
import { DateField } from "../widgets/DateField";
import { onBackdrop } from "../widgets/Modal";
import { AssigneeDialog } from "./AssigneeDialog";
import { datesInverted, TaskDraftSession } from "./taskDraftSession";
import { TaskHistoryPanel } from "./TaskHistoryPanel";
import { useAssignees } from "./useAssignees";

const MemoJournalEditor = memo(JournalEditor);

export interface TaskDialogProps {
  initial: Draft;
  recovered: boolean;
  readOnly: boolean;
  readOnlyReason?: string;
  onSource(link: TaskLink): void;
  onSaved(reply: PlannerChanged): void;
  onClose(): void;
  /** Receives the dialog's flush while it is open, null when it goes. */
  flushRef?(flush: (() => Promise<void>) | null): void;
}

type Tab = "edit" | "history";

interface TaskTabProps {
  name: Tab;
  selected: Tab;
  tabRef: RefObject<HTMLButtonElement | null>;
  onSelect(tab: Tab): void;
  onKeyDown(event: KeyboardEvent): void;
  children: ReactNode;
}

function TaskTab({ name, selected, tabRef, onSelect, onKeyDown, children }: TaskTabProps) {
  return (
    <button
      ref={tabRef}
      type="button"
      role="tab"
      id={`task-${name}-tab`}
      aria-controls={`task-${name}-panel`}
      aria-selected={name === selected}
      tabIndex={name === selected ? 0 : -1}
      onClick={() => onSelect(name)}
      onKeyDown={onKeyDown}
    >
      {children}
    </button>
  );
}

/** The dialog is recreated by its owner (a `key`) when the draft's id changes. */
export function TaskDialog(props: TaskDialogProps) {
  return <TaskDialogBody key={props.initial.id} {...props} />;
}

function TaskDialogBody({ initial, recovered, readOnly, readOnlyReason, onSource, onSaved, onClose, flushRef }: TaskDialogProps) {
  // One session for the dialog's life: a new `initial` object of the same id keeps the edits.
  const [session] = useState(() => new TaskDraftSession({ initial, recovered, readOnly }));
  const { draft, status, error, busy, editorLocked } = useSyncExternalStore(session.subscribe, session.getSnapshot);
  const assignees = useAssignees();
  const dialog = useRef<HTMLDialogElement>(null);
  const pressedOutside = useRef(false);
  const editTab = useRef<HTMLButtonElement>(null);
  const historyTab = useRef<HTMLButtonElement>(null);
  const titleInput = useRef<HTMLInputElement>(null);
  const editPanel = useRef<HTMLDivElement>(null);
  // The history panel takes the edit panel's height, so the dialog keeps its size.
  const [panelHeight, setPanelHeight] = useState<number | null>(null);
  const [tab, setTab] = useState<Tab>("edit");
  const [link, setLink] = useState<TaskLink | null>(null);
  const [taskState, setTaskState] = useState<Task | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [assigneeDialog, setAssigneeDialog] = useState(false);
  const latest = useRef({ assignees, onSaved, onClose, onSource });
  latest.current = { assignees, onSaved, onClose, onSource };

  useLayoutEffect(() => {
    session.reopen();
    const element = dialog.current;
    if (element !== null && !element.open) {
      element.showModal();
      // showModal focuses the first control, the edit tab; the title comes first.
      titleInput.current?.focus();
    }
    flushRef?.(() => session.flush());
    return () => {
      session.close();
      flushRef?.(null);
      if (element?.open) element.close();
    };
  }, [session, flushRef]);

  useEffect(() => {
    const states = initial.revision !== 0 ? sendRequest("plannerTaskStates", { ids: [initial.id] }) : Promise.resolve([]);
    Promise.all([sendRequest("taskLinks"), states]).then(
      ([links, rows]) => {
        if (!session.isOpen) return;
        setLink(links.find((item) => item.taskId === initial.id) ?? null);
        setTaskState(rows[0] ?? null);
      },
      (failure: unknown) => session.setError(errorText(failure)),
    );
  }, [session, initial.id, initial.revision]);

  const pdf = useMemo<PdfSource>(
    () => ({
      name: () => session.getSnapshot().draft.title || plannerTexts.newTask,
      capture: async () => {
        await session.waitForImports();
        if (!session.isOpen) throw new Error(taskTexts.closedDialog);
        const current = structuredClone(session.getSnapshot().draft);
        const person = latest.current.assignees.items.find((item) => item.id === current.assigneeId);
        const metadata = [
          person ? `${taskTexts.assigneeLabel}: ${person.name}` : "",
          current.startDate ? `${taskTexts.start}: ${dottedDate(current.startDate)}` : "",
          current.deadline ? `${taskTexts.deadline}: ${dottedDate(current.deadline)}` : "",
          datesInverted(current) ? taskTexts.datesInverted : "",
        ].filter((line) => line !== "");
        return { kind: "task", title: current.title, metadata, document: current.document as DocNode };
      },
    }),
    [session],
  );
  const onDocument = useMemo(() => (document: DocNode) => session.edit({ document }), [session]);
  const onEditorError = useMemo(() => (text: string) => session.setError(text), [session]);
  const onImport = useMemo(() => (running: Promise<void>) => session.trackImport(running), [session]);

  const discard = async () => {
    if (await session.discard()) latest.current.onClose();
  };
  const requestClose = () => {
    if (session.getSnapshot().busy || assigneeDialog) return;
    if (!session.isUnchanged() || session.getSnapshot().imports > 0) setConfirming(true);
    else if (readOnly) onClose();
    else void discard();
  };
  const save = async () => {
    const reply = await session.save();
    if (reply !== null) latest.current.onSaved(reply);
  };
  const restore = async () => {
    if (taskState === null) return;
    const field = taskState.deleted ? "deleted" : "archived";
    const reply = await session.busyWhile(() =>
      sendRequest("plannerChange", { change: { action: "flag", id: draft.id, revision: taskState.revision, field, value: false } }),
    );
    if (reply !== null && session.isOpen) latest.current.onSaved(reply);
  };
  const addAssignee = async () => {
    const flushed = await session.busyWhile(async () => {
      await session.flush();
      return true;
    });
    if (flushed && session.isOpen) setAssigneeDialog(true);
  };
  const openSource = async () => {
    if (link === null) return;
    try {
      await session.flush();
      if (session.isOpen) latest.current.onSource(link);
    } catch (failure) {
      session.setError(errorText(failure));
    }
  };
  const showTab = (next: Tab) => {
    const edit = editPanel.current;
    if (next === "history" && edit !== null && !edit.hidden) setPanelHeight(edit.getBoundingClientRect().height || null);
    setTab(next);
  };
  const selectTab = (next: Tab) => {
    showTab(next);
    (next === "edit" ? editTab : historyTab).current?.focus();
  };
  const tabKeys = (from: Tab) => (event: KeyboardEvent) => {
    const keys = from === "edit" ? ["ArrowLeft", "ArrowRight", "End"] : ["ArrowLeft", "ArrowRight", "Home"];
    if (!keys.includes(event.key)) return;
    event.preventDefault();
    selectTab(from === "edit" ? "history" : "edit");
  };

  const inverted = datesInverted(draft);
  const fieldsDisabled = busy || readOnly;
  const shownAssignees = assignees.items.filter((item) => !item.archived || item.id === draft.assigneeId);
  const heading = readOnly ? taskTexts.view : initial.revision !== 0 ? taskTexts.editing : plannerTexts.newTask;
  const dateWarning = inverted ? { "aria-invalid": true, "aria-describedby": "task-date-warning" } : {};
  const footerError = error || assignees.error;

  return (
    <dialog
      ref={dialog}
      className="modal glass task-dialog"
      aria-label={readOnly ? taskTexts.view : taskTexts.task}
      onCancel={(event) => {
        event.preventDefault();
        requestClose();
      }}
      onPointerDown={(event) => {
        pressedOutside.current = event.button === 0 && onBackdrop(dialog.current, event);
      }}
      onClick={(event) => {
        const pressed = pressedOutside.current;
        pressedOutside.current = false;
        if (pressed && onBackdrop(dialog.current, event)) requestClose();
      }}
    >
      <header>
        <div className="task-tabs" role="tablist" aria-label={taskTexts.sections}>
          <TaskTab name="edit" selected={tab} tabRef={editTab} onSelect={showTab} onKeyDown={tabKeys("edit")}>
            {heading}
          </TaskTab>
          <TaskTab name="history" selected={tab} tabRef={historyTab} onSelect={showTab} onKeyDown={tabKeys("history")}>
            {taskTexts.history}
          </TaskTab>
        </div>
        <button type="button" aria-label={taskTexts.close} disabled={busy} onClick={requestClose}>
          ×
        </button>
      </header>
      <div ref={editPanel} className="task-edit-panel" role="tabpanel" id="task-edit-panel" aria-labelledby="task-edit-tab" hidden={tab !== "edit"}>
        {readOnlyReason && <p>{readOnlyReason}</p>}
        {link !== null &&
          (link.active ? (
            <button type="button" className="secondary" onClick={() => void openSource()}>
              {taskTexts.openFragment}
            </button>
          ) : (
            <p>{taskTexts.fragmentLost}</p>
          ))}
        {taskState !== null && (taskState.deleted || taskState.archived) && (
          <p>
            {taskState.deleted ? taskTexts.inTrash : taskTexts.inArchive}{" "}
            <button type="button" className="secondary" disabled={busy} onClick={() => void restore()}>
              {taskTexts.restore}
            </button>
          </p>
        )}
        <div className="task-fields">
          <label>
            {uiTexts.titlePlaceholder}
            <input
              ref={titleInput}
              aria-label={taskTexts.titleLabel}
              value={draft.title}
              disabled={fieldsDisabled}
              onChange={(event) => session.edit({ title: event.target.value })}
            />
          </label>
          <label>
            {taskTexts.assigneeLabel}
            <span className="assignee-picker">
              <select
                aria-label={taskTexts.assigneeLabel}
                value={draft.assigneeId ?? ""}
                disabled={fieldsDisabled}
                onChange={(event) => session.edit({ assigneeId: event.target.value || null })}
              >
                {/* Until the list arrives, a task's assignee is not shown as none. */}
                {(assignees.loaded || draft.assigneeId === null) && <option value="">{taskTexts.noAssignee}</option>}
                {shownAssignees.map((item) => (
                  <option key={item.id} value={item.id}>
                    {item.archived ? `${item.name} · ${plannerSettingsTexts.archivedMark}` : item.name}
                  </option>
                ))}
              </select>
              {!readOnly && (
                <button type="button" title={plannerSettingsTexts.addAssignee} aria-label={plannerSettingsTexts.addAssignee} disabled={busy} onClick={() => void addAssignee()}>
                  +
                </button>
              )}
            </span>
          </label>
          <label>
            {taskTexts.start}
            <DateField label={taskTexts.start} value={draft.startDate} disabled={fieldsDisabled} {...dateWarning} onChange={(startDate) => session.edit({ startDate })} />
          </label>
          <label>
            {taskTexts.deadline}
            <DateField label={taskTexts.deadline} value={draft.deadline} disabled={fieldsDisabled} {...dateWarning} onChange={(deadline) => session.edit({ deadline })} />
          </label>
        </div>
        {inverted && (
          <div className="task-date-error" id="task-date-warning" role="alert">
            {taskTexts.datesInverted}
          </div>
        )}
        <div className="task-description">
          <MemoJournalEditor
            pdf={pdf}
            placeholder={uiTexts.taskBodyPlaceholder}
            timestampMenu={tab === "edit" && !busy && !assigneeDialog}
            document={initial.document as DocNode}
            editable={!editorLocked && !readOnly}
            onChange={onDocument}
            onError={onEditorError}
            onImport={onImport}
          />
        </div>
      </div>
      <div className="task-history-panel" role="tabpanel" id="task-history-panel" aria-labelledby="task-history-tab" tabIndex={0} hidden={tab !== "history"} style={panelHeight !== null ? { height: panelHeight } : undefined}>
        {tab === "history" && <TaskHistoryPanel id={initial.id} saved={initial.revision > 0} />}
      </div>
      <footer className="task-dialog-footer">
        <div aria-live="polite">{footerError !== "" ? <span role="alert">{footerError}</span> : status}</div>
        {confirming ? (
          <div className="task-discard-confirm">
            {taskTexts.discardAsk}
            <button type="button" className="secondary" disabled={busy} onClick={() => setConfirming(false)}>
              {uiTexts.continue}
            </button>
            <button type="button" className="secondary" disabled={busy} onClick={() => void discard()}>
              {taskTexts.discard}
            </button>
          </div>
        ) : (
          <>
            <button type="button" className="secondary" disabled={busy} onClick={requestClose}>
              {readOnly ? uiTexts.close : uiTexts.undo}
            </button>
            {!readOnly && (
              <button type="button" className="primary" disabled={busy || inverted || draft.title.trim() === ""} onClick={() => void save()}>
                {uiTexts.saveSetting}
              </button>
            )}
          </>
        )}
      </footer>
      {assigneeDialog && (
        <AssigneeDialog
          onCreated={(id) => {
            setAssigneeDialog(false);
            session.edit({ assigneeId: id });
          }}
          onClose={() => setAssigneeDialog(false)}
        />
      )}
    </dialog>
  );
}
