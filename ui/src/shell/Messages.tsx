import { Check, X } from "lucide-react";
import { uiTexts } from "../core/texts";

/** The workspace's error toast. */
export function ErrorToast({ text, onClose }: { text: string; onClose: () => void }) {
  return (
    <div className="toast error" role="alert">
      <span>{text}</span>
      <button type="button" className="toast-close" aria-label={uiTexts.close} onClick={onClose}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

/** The confirmation toast, shown on every screen. */
export function NoticeToast({ text, onClose }: { text: string; onClose: () => void }) {
  return (
    <div className="toast" role="status">
      <Check size={16} aria-hidden="true" />
      <span>{text}</span>
      <button type="button" className="toast-close" aria-label={uiTexts.close} onClick={onClose}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
