// The seat of the settings modal. Its sections (stages, appearance, security,
// backups) are built here later; until then it shows its frame and the version.
import { uiTexts } from "../core/texts";
import { Modal } from "../widgets/Modal";

export function SettingsModal({ onClose }: { onClose: () => void }) {
  return (
    <Modal title={uiTexts.settings} onClose={onClose} dismissOutside>
      <p className="version">odl · 0.7.0</p>
    </Modal>
  );
}
