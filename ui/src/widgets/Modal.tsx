import { X } from "lucide-react";
import { useId, useLayoutEffect, useRef, useState, type MouseEvent, type PointerEvent, type ReactNode } from "react";
import { uiTexts } from "../core/texts";
import { IconButton } from "./IconButton";

export interface ModalProps {
  title: string;
  onClose: () => void;
  /** A click outside the dialog's box closes it. */
  dismissOutside?: boolean;
  children?: ReactNode;
}

/** True when the event targets the dialog element itself at a point outside its box (its backdrop). */
export function onBackdrop(dialog: HTMLDialogElement | null, event: PointerEvent | MouseEvent): boolean {
  if (dialog === null || event.target !== dialog) {
    return false;
  }
  const box = dialog.getBoundingClientRect();
  return (
    event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom
  );
}

/**
 * A native modal dialog, open while it is mounted. It never closes by itself:
 * Escape and the close button ask `onClose`. With `dismissOutside` a press and
 * click both outside the box close it too, so a drag that starts inside and
 * ends outside does not.
 */
export function Modal({ title, onClose, dismissOutside = false, children }: ModalProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const pressedOutside = useRef(false);
  const headingId = useId();

  // The content is mounted only once the dialog is open, so that a field
  // focused on mount can take the focus (a closed dialog's fields cannot).
  const [shown, setShown] = useState(false);

  useLayoutEffect(() => {
    const element = dialog.current;
    if (element !== null && !element.open) {
      element.showModal();
    }
    setShown(true);
    return () => {
      if (element?.open) {
        element.close();
      }
    };
  }, []);

  return (
    <dialog
      ref={dialog}
      className="modal glass"
      aria-labelledby={headingId}
      onCancel={(event) => {
        event.preventDefault();
        event.stopPropagation();
        onClose();
      }}
      onPointerDown={(event) => {
        pressedOutside.current = dismissOutside && event.button === 0 && onBackdrop(dialog.current, event);
      }}
      onPointerCancel={() => {
        pressedOutside.current = false;
      }}
      onClick={(event) => {
        const pressed = pressedOutside.current;
        pressedOutside.current = false;
        if (dismissOutside && pressed && onBackdrop(dialog.current, event)) {
          onClose();
        }
      }}
    >
      <header className="modal-header">
        <h2 id={headingId}>{title}</h2>
        <IconButton title={uiTexts.close} onClick={onClose}>
          <X size={19} aria-hidden="true" />
        </IconButton>
      </header>
      {shown && children}
    </dialog>
  );
}
