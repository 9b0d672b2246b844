// Exporting the open entry as an unencrypted HTML folder.
import { ArrowUpRight } from "lucide-react";
import { uiTexts } from "../core/texts";
import { Modal } from "../widgets/Modal";
import type { JournalShell } from "./journalShell";

export function ExportModal({ store, busy }: { store: JournalShell; busy: boolean }) {
  const close = () => store.closeModal();
  const exportEntry = () =>
    void store.runBusy(async () => {
      if (await store.diary.exportEntry()) {
        store.showNotice(uiTexts.exportDone);
        store.closeModal();
      }
    });
  return (
    <Modal title={uiTexts.export} onClose={close}>
      <p className="modal-description">{uiTexts.exportExplain}</p>
      <div className="modal-actions">
        <button type="button" className="secondary" onClick={close}>
          {uiTexts.cancel}
        </button>
        <button type="button" className="primary" disabled={busy} onClick={exportEntry}>
          <span>{uiTexts.exportConfirm}</span>
          <ArrowUpRight size={16} aria-hidden="true" />
        </button>
      </div>
    </Modal>
  );
}
