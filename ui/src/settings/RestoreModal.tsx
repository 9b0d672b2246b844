import { uiTexts } from "../core/texts";
import { CredentialForm } from "../screens/CredentialForm";
import { Modal } from "../widgets/Modal";

export interface RestoreModalProps {
  busy: boolean;
  /** The shell's error, repeated inside the modal. */
  error: string;
  onSubmit: (credential: string, recovery: boolean) => void;
  onClose: () => void;
}

/** Asks for the backup's password or recovery key; the back end then asks for the archive. */
export function RestoreModal({ busy, error, onSubmit, onClose }: RestoreModalProps) {
  return (
    <Modal title={uiTexts.restoreBackup} onClose={onClose}>
      <p className="modal-description">{uiTexts.restoreDetail}</p>
      <CredentialForm busy={busy} label={uiTexts.confirmRestore} onSubmit={onSubmit} />
      {error !== "" && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </Modal>
  );
}
