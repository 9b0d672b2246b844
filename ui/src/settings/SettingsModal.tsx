// The seat of the settings modal: the planner's stages and assignees on top;
// the other sections (appearance, security, backups) are built here later.
import { uiTexts } from "../core/texts";
import { PlannerSettings } from "../planner/PlannerSettings";
import { Modal } from "../widgets/Modal";

export function SettingsModal({ onClose }: { onClose: () => void }) {
  return (
    <Modal title={uiTexts.settings} onClose={onClose} dismissOutside>
      <PlannerSettings />
      <p className="version">odl · 0.7.0</p>
    </Modal>
  );
}
