import { Check, KeyRound } from "lucide-react";
import { useState, type FormEvent } from "react";
import { uiTexts } from "../core/texts";
import { PasswordField } from "./PasswordField";

export interface RecoveryKeyFormProps {
  /** The key to show once, or empty when the back end holds none. */
  recoveryKey: string;
  busy: boolean;
  onConfirm: (key: string) => void;
}

/** Shows the new recovery key and has the user type it back; the typed key goes as it is. */
export function RecoveryKeyForm({ recoveryKey, busy, onConfirm }: RecoveryKeyFormProps) {
  const [typed, setTyped] = useState("");

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (typed === "") {
      return;
    }
    setTyped("");
    onConfirm(typed);
  };

  return (
    <>
      <div className="form-emblem" aria-hidden="true">
        <KeyRound size={22} />
      </div>
      <h1>{uiTexts.recoveryTitle}</h1>
      <p className="form-intro">{recoveryKey !== "" ? uiTexts.recoveryBody : uiTexts.keyMissing}</p>
      {recoveryKey !== "" && <code className="recovery-code">{recoveryKey}</code>}
      <form className="recovery-form" onSubmit={submit}>
        <PasswordField
          label={uiTexts.confirmKey}
          value={typed}
          onChange={setTyped}
          autoComplete="off"
          spellCheck={false}
        />
        <button type="submit" className="primary full" disabled={busy || typed === ""}>
          <span>{uiTexts.confirmRecovery}</span>
          <Check size={16} aria-hidden="true" />
        </button>
      </form>
    </>
  );
}
