import type { Editor } from "@tiptap/core";
import type { Transaction } from "@tiptap/pm/state";
import { useLayoutEffect, useRef } from "react";
import { editorTexts, uiTexts } from "../core/texts";
import { approveUnlink } from "./taskLinks/taskLinkProtection";

/** An edit refused because it would remove linked fragments, waiting for the user. */
export interface PendingUnlink {
  transaction: Transaction;
  count: number;
}

export function unlinkQuestion(count: number): string {
  return count === 1
    ? editorTexts.unlinkOne
    : `${editorTexts.unlinkMany} (${count})? ${editorTexts.unlinkManyKeeps}`;
}

export interface UnlinkConfirmDialogProps {
  editor: Editor | null;
  pending: PendingUnlink;
  close: () => void;
}

/** Asks whether an edit may remove linked fragments; "Отменить" and Escape drop the edit. */
export function UnlinkConfirmDialog({ editor, pending, close }: UnlinkConfirmDialogProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);

  useLayoutEffect(() => {
    const element = dialog.current;
    if (element !== null && !element.open) {
      element.showModal();
    }
    cancel.current?.focus();
    return () => {
      if (element?.open) {
        element.close();
      }
    };
  }, []);

  const confirm = () => {
    approveUnlink(editor, pending.transaction);
    close();
    requestAnimationFrame(() => {
      if (editor !== null && !editor.isDestroyed) {
        editor.commands.focus();
      }
    });
  };

  return (
    <dialog
      ref={dialog}
      className="modal glass"
      aria-label={editorTexts.unlinkTitle}
      onCancel={(event) => {
        event.preventDefault();
        close();
      }}
    >
      <p className="modal-description">{unlinkQuestion(pending.count)}</p>
      <div className="modal-actions">
        <button ref={cancel} type="button" className="secondary" onClick={close}>
          {uiTexts.undo}
        </button>
        <button type="button" className="primary" onClick={confirm}>
          {editorTexts.unlink}
        </button>
      </div>
    </dialog>
  );
}
