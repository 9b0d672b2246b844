// The save state of the open entry; a click saves at once (or tries again).
import { Check, CloudOff } from "lucide-react";
import { uiTexts } from "../core/texts";
import type { SaveStatus } from "./autosaveQueue";

const statusTexts: Record<SaveStatus, string> = {
  saved: uiTexts.saved,
  saving: uiTexts.saving,
  error: uiTexts.saveError,
  dirty: uiTexts.unsaved,
  draft: uiTexts.draft,
};

function StatusIcon({ status }: { status: SaveStatus }) {
  if (status === "saved") {
    return <Check size={12} aria-hidden="true" />;
  }
  if (status === "error") {
    return <CloudOff size={13} aria-hidden="true" />;
  }
  return <span className="status-dot" aria-hidden="true" />;
}

export function SaveIndicator({ status, onClick }: { status: SaveStatus; onClick: () => void }) {
  return (
    <button
      type="button"
      className={`save-indicator ${status}`}
      title={status === "error" ? uiTexts.retry : uiTexts.autosaveNote}
      onClick={onClick}
    >
      <StatusIcon status={status} />
      <span>{statusTexts[status]}</span>
    </button>
  );
}
