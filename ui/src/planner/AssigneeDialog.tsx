// The small modal the task dialog opens from its "+" to create an assignee
// and put it on the task; it asks before it drops a typed name.
import { useLayoutEffect, useRef, useState } from "react";
import { plannerSettingsTexts, uiTexts } from "../core/texts";
import { onBackdrop } from "../widgets/Modal";
import { AssigneeSettings } from "./AssigneeSettings";

export interface AssigneeDialogProps {
  onCreated(id: string): void;
  onClose(): void;
}

const title = plannerSettingsTexts.assigneesDialog;
export function AssigneeDialog({ onCreated, onClose }: AssigneeDialogProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const pressedOutside = useRef(false);
  const dirty = useRef(false);
  const [busy, setBusy] = useState(false);
  const busyNow = useRef(false);
  const [holding, setHolding] = useState(false);

  useLayoutEffect(() => {
    const element = dialog.current;
    if (element !== null && !element.open) element.showModal();
    return () => {
      if (element?.open) element.close();
    };
  }, []);

  const requestClose = () => {
    if (busyNow.current) return;
    if (dirty.current) setHolding(true);
    else onClose();
  };

  return (
    <dialog
      ref={dialog}
      className="modal glass assignee-dialog"
      aria-label={title}
      onCancel={(event) => {
        event.preventDefault();
        event.stopPropagation();
        requestClose();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape") event.stopPropagation();
      }}
      onPointerDown={(event) => {
        event.stopPropagation();
        pressedOutside.current = event.button === 0 && onBackdrop(dialog.current, event);
      }}
      onClick={(event) => {
        event.stopPropagation();
        const pressed = pressedOutside.current;
        pressedOutside.current = false;
        if (pressed && onBackdrop(dialog.current, event)) requestClose();
      }}
    >
      <header>
        <h2>{title}</h2>
        <button type="button" aria-label={plannerSettingsTexts.closeAssignees} disabled={busy} onClick={requestClose}>
          ×
        </button>
      </header>
      <AssigneeSettings
        autoFocus
        onCreated={onCreated}
        onDirty={(value) => {
          dirty.current = value;
        }}
        onBusy={(value) => {
          busyNow.current = value;
          setBusy(value);
        }}
      />
      {holding && (
        <footer>
          {plannerSettingsTexts.closeAsk}
          <button type="button" onClick={() => setHolding(false)}>
            {uiTexts.continue}
          </button>
          <button type="button" disabled={busy} onClick={onClose}>
            {plannerSettingsTexts.closeUnsaved}
          </button>
        </footer>
      )}
    </dialog>
  );
}
