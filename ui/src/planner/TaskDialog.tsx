// The task dialog as the board uses it: a task's title, saved as one
// "save" change; closing an editable dialog removes the stored draft. The
// full dialog (description editor, dates, assignee, history, the draft
// autosave) takes this seat with the same properties.
import { useLayoutEffect, useRef, useState } from "react";
import type { Draft, PlannerChanged, TaskLink } from "../core/records";
import { errorText, sendRequest } from "../core/request";

export interface TaskDialogProps {
  initial: Draft;
  recovered: boolean;
  readOnly: boolean;
  onSource(link: TaskLink): void;
  onSaved(reply: PlannerChanged): void;
  onClose(): void;
  /** Receives the dialog's flush while it is open, null when it goes. */
  flushRef(flush: (() => Promise<void>) | null): void;
}

export function TaskDialog({ initial, recovered, readOnly, onSaved, onClose, flushRef }: TaskDialogProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const open = useRef(true);
  const [draft, setDraft] = useState(initial);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  useLayoutEffect(() => {
    open.current = true;
    const element = dialog.current;
    if (element !== null && !element.open && typeof element.showModal === "function") element.showModal();
    flushRef(() => Promise.resolve());
    return () => {
      open.current = false;
      flushRef(null);
      if (element?.open) element.close();
    };
  }, [flushRef]);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError("");
    try {
      await work();
    } catch (failure) {
      if (open.current) {
        setError(errorText(failure));
        setBusy(false);
      }
    }
  };
  const save = () =>
    run(async () => {
      await sendRequest("savePlannerDraft", { draft });
      const reply = await sendRequest("plannerChange", { change: { action: "save", draft } });
      if (open.current) onSaved(reply);
    });
  const close = () => {
    if (busy) return;
    if (readOnly && !recovered) {
      onClose();
      return;
    }
    void run(async () => {
      await sendRequest("savePlannerDraft", { draft: null });
      if (open.current) onClose();
    });
  };
  const heading = readOnly ? "Просмотр задачи" : initial.revision !== 0 ? "Редактирование задачи" : "Новая задача";

  return (
    <dialog
      ref={dialog}
      className="modal glass task-dialog"
      aria-label={readOnly ? "Просмотр задачи" : "Задача"}
      onCancel={(event) => {
        event.preventDefault();
        close();
      }}
    >
      <header>
        <div className="task-tabs" role="tablist" aria-label="Разделы задачи">
          <button type="button" role="tab" id="task-edit-tab" aria-controls="task-edit-panel" aria-selected="true" tabIndex={0}>
            {heading}
          </button>
        </div>
        <button type="button" aria-label="Закрыть задачу" disabled={busy} onClick={close}>
          ×
        </button>
      </header>
      <div className="task-edit-panel" role="tabpanel" id="task-edit-panel">
        <div className="task-fields">
          <label>
            Название
            <input
              aria-label="Название задачи"
              autoFocus
              value={draft.title}
              disabled={busy || readOnly}
              onChange={(event) => setDraft({ ...draft, title: event.target.value })}
            />
          </label>
        </div>
      </div>
      <footer className="task-dialog-footer">
        <div aria-live="polite">{error !== "" && <span role="alert">{error}</span>}</div>
        <button type="button" disabled={busy} onClick={close}>
          {readOnly ? "Закрыть" : "Отменить"}
        </button>
        {!readOnly && (
          <button type="button" className="primary" disabled={busy || draft.title.trim() === ""} onClick={() => void save()}>
            Сохранить
          </button>
        )}
      </footer>
    </dialog>
  );
}
