// The settings modal: the planner's stages and assignees on top, then
// appearance, security, backups and the version.
import { ChevronRight, Download, Upload } from "lucide-react";
import { uiTexts } from "../core/texts";
import { PlannerSettings } from "../planner/PlannerSettings";
import { Modal } from "../widgets/Modal";
import { ChangePasswordForm } from "./ChangePasswordForm";
import { IdleLockSetting } from "./IdleLockSetting";
import { ThemeSetting } from "./ThemeSetting";
import { idleLockMinutesOf, type UiSettings } from "./uiSettings";

/** What the settings ask of the shell. */
export interface SettingsActions {
  close(): void;
  /** Stores the reduced-transparency switch; the copy follows at once. */
  setOpaque(opaque: boolean): void;
  /** Stores the idle-lock minutes; settles once stored or refused. */
  saveIdleLock(minutes: number): Promise<void>;
  changePassword(password: string): void;
  makeBackup(): void;
  /** Shows the restore modal in place of the settings. */
  openRestore(): void;
}

export interface SettingsModalProps {
  actions: SettingsActions;
  uiSettings: UiSettings;
  busy: boolean;
}

export function SettingsModal({ actions, uiSettings, busy }: SettingsModalProps) {
  return (
    <Modal title={uiTexts.settings} onClose={() => actions.close()} dismissOutside>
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
            onChange={(event) => actions.setOpaque(event.target.checked)}
          />
        </label>
      </section>
      <section className="settings-section">
        <h3>{uiTexts.security}</h3>
        <IdleLockSetting minutes={idleLockMinutesOf(uiSettings)} onSave={(minutes) => actions.saveIdleLock(minutes)} />
        <ChangePasswordForm busy={busy} onSubmit={(password) => actions.changePassword(password)} />
        <p className="hint">{uiTexts.autosaveNote}</p>
      </section>
      <section className="settings-section">
        <h3>{uiTexts.backups}</h3>
        <p className="hint">{uiTexts.backupsSchedule}</p>
        <button type="button" className="setting-action" disabled={busy} onClick={() => actions.makeBackup()}>
          <Download size={18} aria-hidden="true" />
          <span>
            <strong>{uiTexts.backup}</strong>
            <small>{uiTexts.backupDetail}</small>
          </span>
          <ChevronRight size={16} aria-hidden="true" />
        </button>
        <button type="button" className="setting-action" onClick={() => actions.openRestore()}>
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
