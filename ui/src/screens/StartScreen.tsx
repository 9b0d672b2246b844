import { Feather, Lock, ShieldCheck, Upload } from "lucide-react";
import { uiTexts } from "../core/texts";
import { Wordmark } from "../widgets/Wordmark";
import { CreateOrUnlockForm } from "./CreateOrUnlockForm";
import { RecoveryKeyForm } from "./RecoveryKeyForm";

export interface StartScreenProps {
  screen: "create" | "locked" | "recovery";
  busy: boolean;
  /** The shell's error, shown under the form. */
  error: string;
  recoveryKeyText: string;
  onCreate: (password: string) => void;
  onUnlock: (secret: string, recovery: boolean) => void;
  onConfirmRecovery: (key: string) => void;
  onRestore: () => void;
}

/** The two-column screen shown while no journal is open. */
export function StartScreen(props: StartScreenProps) {
  const { screen, busy, error } = props;
  return (
    <div className="welcome">
      <div className="welcome-art">
        <Wordmark />
        <div className="orb" aria-hidden="true">
          <Feather size={66} strokeWidth={0.8} />
        </div>
        <div className="welcome-copy">
          <p className="eyebrow">{uiTexts.startEyebrow}</p>
          <h2>{uiTexts.welcomeTitle}</h2>
          <p>{uiTexts.welcomeBody}</p>
        </div>
        <footer className="welcome-footer">
          <ShieldCheck size={14} aria-hidden="true" />
          <span>{uiTexts.private}</span>
        </footer>
      </div>
      <div className="welcome-form">
        <div className="welcome-inner">
          {screen === "recovery" ? (
            <RecoveryKeyForm recoveryKey={props.recoveryKeyText} busy={busy} onConfirm={props.onConfirmRecovery} />
          ) : (
            // Keyed by screen: each screen's form starts with empty fields.
            <CreateOrUnlockForm
              key={screen}
              create={screen === "create"}
              busy={busy}
              onSubmit={(secret, recovery) =>
                screen === "create" ? props.onCreate(secret) : props.onUnlock(secret, recovery)
              }
            />
          )}
          {error !== "" && (
            <div className="form-error" role="alert">
              {error}
            </div>
          )}
          {screen !== "recovery" && (
            <button type="button" className="text-button restore-link" onClick={props.onRestore}>
              <Upload size={15} aria-hidden="true" />
              <span>{uiTexts.restoreBackup}</span>
            </button>
          )}
        </div>
        <p className="welcome-bottom">
          <Lock size={13} aria-hidden="true" />
          <span>{`${uiTexts.encrypted} · ${uiTexts.noAccount}`}</span>
        </p>
      </div>
    </div>
  );
}
