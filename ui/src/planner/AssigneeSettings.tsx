// The editor of the assignee list: create, rename, archive and restore. Every
// change is one `assigneeChange`; after each, successful or not, the window
// hears "assignees-updated" and every list on the page refetches.
import { useEffect, useRef, useState } from "react";
import type { Assignee, AssigneeChange } from "../core/records";
import { errorText, sendRequest } from "../core/request";
import { plannerSettingsTexts, uiTexts } from "../core/texts";
import { assigneeNameProblem } from "./assigneeName";
import { assigneesUpdatedEvent, useAssignees } from "./useAssignees";

export interface AssigneeSettingsProps {
  onCreated?(id: string): void;
  onDirty?(dirty: boolean): void;
  onBusy?(busy: boolean): void;
  autoFocus?: boolean;
}

export function AssigneeSettings({ onCreated, onDirty, onBusy, autoFocus = false }: AssigneeSettingsProps) {
  const list = useAssignees();
  const [name, setName] = useState("");
  const [renaming, setRenaming] = useState<Assignee | null>(null);
  const [showArchived, setShowArchived] = useState(false);
  const [confirming, setConfirming] = useState<Assignee | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const createId = useRef(crypto.randomUUID());
  const shown = useRef(true);
  const latest = useRef({ onCreated, onDirty, onBusy });
  latest.current = { onCreated, onDirty, onBusy };

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  useEffect(() => latest.current.onDirty?.(name !== "" || busy), [name, busy]);

  const send = async (change: AssigneeChange) => {
    if (change.action !== "archive") {
      const problem = assigneeNameProblem(change.name);
      if (problem !== "") {
        setError(problem);
        return;
      }
    }
    setBusy(true);
    latest.current.onBusy?.(true);
    setError("");
    try {
      await sendRequest("assigneeChange", { change });
      if (shown.current) {
        window.dispatchEvent(new Event(assigneesUpdatedEvent));
        setConfirming(null);
        if (change.action !== "archive") {
          setName("");
          setRenaming(null);
          createId.current = crypto.randomUUID();
        }
        if (change.action === "create") latest.current.onCreated?.(change.id);
      }
    } catch (failure) {
      if (shown.current) {
        setError(errorText(failure));
        window.dispatchEvent(new Event(assigneesUpdatedEvent));
      }
    } finally {
      if (shown.current) setBusy(false);
      latest.current.onBusy?.(false);
    }
  };
  const submitName = () =>
    void send(
      renaming !== null
        ? { action: "rename", id: renaming.id, revision: renaming.revision, name }
        : { action: "create", id: createId.current, name },
    );
  const alert = error || list.error;
  const rows = list.items.filter((item) => showArchived || !item.archived);

  return (
    <section className="assignee-settings" aria-label={plannerSettingsTexts.assignees}>
      <h4>{plannerSettingsTexts.assignees}</h4>
      <p>{plannerSettingsTexts.assigneesIntro}</p>
      <div className="assignee-create">
        <input
          aria-label={plannerSettingsTexts.assigneeName}
          placeholder={plannerSettingsTexts.assigneeName}
          autoFocus={autoFocus}
          value={name}
          disabled={busy}
          onChange={(event) => {
            // A refusal speaks of the name that was sent; a changed name drops it.
            setError("");
            setName(event.target.value);
          }}
        />
        <button type="button" disabled={busy || name.trim() === ""} onClick={submitName}>
          {renaming !== null ? plannerSettingsTexts.saveName : plannerSettingsTexts.addAssignee}
        </button>
        {renaming !== null && (
          <button
            type="button"
            disabled={busy}
            onClick={() => {
              setRenaming(null);
              setName("");
            }}
          >
            {plannerSettingsTexts.cancelRename}
          </button>
        )}
      </div>
      {alert !== "" && <p role="alert">{alert}</p>}
      <label className="assignee-archived-toggle">
        <input type="checkbox" checked={showArchived} onChange={(event) => setShowArchived(event.target.checked)} />
        {plannerSettingsTexts.showArchived}
      </label>
      <div className="assignee-list">
        {rows.map((item) => (
          <div key={item.id} className="assignee-row">
            <span title={item.name}>
              {item.name}
              {item.archived && <small>{` · ${plannerSettingsTexts.archivedMark}`}</small>}
            </span>
            <button
              type="button"
              aria-label={`${plannerSettingsTexts.rename} ${item.name}`}
              disabled={busy}
              onClick={() => {
                setRenaming(item);
                setName(item.name);
                setError("");
              }}
            >
              {plannerSettingsTexts.rename}
            </button>
            {item.archived ? (
              <button
                type="button"
                aria-label={`${plannerSettingsTexts.restore} ${item.name}`}
                disabled={busy}
                onClick={() => void send({ action: "archive", id: item.id, revision: item.revision, archived: false })}
              >
                {plannerSettingsTexts.restore}
              </button>
            ) : (
              <button type="button" aria-label={`${plannerSettingsTexts.archiveAssignee} ${item.name}`} disabled={busy} onClick={() => setConfirming(item)}>
                {plannerSettingsTexts.toArchive}
              </button>
            )}
          </div>
        ))}
      </div>
      {confirming !== null && (
        <div className="assignee-confirm">
          <p>{`${plannerSettingsTexts.archiveAssignee} «${confirming.name}»? ${plannerSettingsTexts.archiveKeeps}`}</p>
          <button
            type="button"
            disabled={busy}
            onClick={() => void send({ action: "archive", id: confirming.id, revision: confirming.revision, archived: true })}
          >
            {plannerSettingsTexts.archiveConfirm}
          </button>
          <button type="button" disabled={busy} onClick={() => setConfirming(null)}>
            {uiTexts.undo}
          </button>
        </div>
      )}
    </section>
  );
}
