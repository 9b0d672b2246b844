// The settings modal: the planner's stages and assignees on top, then
// appearance, security, backups and the version.
import { ChevronRight, Download, Upload } from "lucide-react";
import { uiTexts } from "../core/texts";
import { PlannerSettings } from "../planner/PlannerSettings";
import type { ShellStore } from "../shell/shellStore";
import { Modal } from "../widgets/Modal";
import { ChangePasswordForm } from "./ChangePasswordForm";
import { IdleLockSetting } from "./IdleLockSetting";
import { ThemeSetting } from "./ThemeSetting";
import { idleLockMinutesOf, type UiSettings } from "./uiSettings";

export interface SettingsModalProps {
  store: ShellStore;
  uiSettings: UiSettings;
  busy: boolean;
}

export function SettingsModal({ store, uiSettings, busy }: SettingsModalProps) {
  return (
    <Modal title={uiTexts.settings} onClose={() => store.closeModal()} dismissOutside>
      <PlannerSettings />
      <section className="settings-section">
        <h3>{uiTexts.appearance}</h3>
        <ThemeSetting />
        <label className="setting-row">
          <span>
            <strong>{uiTexts.opaque}</strong>
            <small>{uiTexts.opaqueDetail}</small>
          </span>
          <input
            type="checkbox"
            role="switch"
            checked={uiSettings.opaque === true}
            onChange={(event) => store.saveSettingsPatch({ opaque: event.target.checked })}
          />
        </label>
      </section>
      <section className="settings-section">
        <h3>{uiTexts.security}</h3>
        <IdleLockSetting minutes={idleLockMinutesOf(uiSettings)} onSave={(minutes) => store.saveIdleLock(minutes)} />
        <ChangePasswordForm busy={busy} onSubmit={(password) => void store.changePassword(password)} />
        <p className="hint">{uiTexts.autosaveNote}</p>
      </section>
      <section className="settings-section">
        <h3>Резервные копии</h3>
        <p className="hint">Автоматически каждый день · последние 7 копий</p>
        <button type="button" className="setting-action" disabled={busy} onClick={() => void store.makeBackup()}>
          <Download size={18} aria-hidden="true" />
          <span>
            <strong>{uiTexts.backup}</strong>
            <small>{uiTexts.backupDetail}</small>
          </span>
          <ChevronRight size={16} aria-hidden="true" />
        </button>
        <button type="button" className="setting-action" onClick={() => store.openModal("restore")}>
          <Upload size={18} aria-hidden="true" />
          <span>
            <strong>{uiTexts.restoreBackup}</strong>
          </span>
          <ChevronRight size={16} aria-hidden="true" />
        </button>
      </section>
      <p className="version">odl · 0.7.0</p>
    </Modal>
  );
}
