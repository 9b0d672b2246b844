import { ArrowRight } from "lucide-react";
import { useState, type FormEvent } from "react";
import { uiTexts } from "../core/texts";
import { PasswordField } from "./PasswordField";

export interface CredentialFormProps {
  busy: boolean;
  /** The submit button's text. */
  label: string;
  onSubmit: (secret: string, recovery: boolean) => void;
}

/** The password or, with the box ticked, the recovery key; the field is emptied as it is handed over. */
export function CredentialForm({ busy, label, onSubmit }: CredentialFormProps) {
  const [secret, setSecret] = useState("");
  const [recovery, setRecovery] = useState(false);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (secret === "") {
      return;
    }
    setSecret("");
    onSubmit(secret, recovery);
  };

  return (
    <form className="credential-form" onSubmit={submit}>
      <PasswordField
        label={recovery ? uiTexts.recoveryKey : uiTexts.password}
        value={secret}
        onChange={setSecret}
        autoComplete="off"
        autoFocus
        spellCheck={false}
      />
      <label className="check-label">
        <input
          type="checkbox"
          checked={recovery}
          onChange={(event) => {
            setRecovery(event.target.checked);
            setSecret("");
          }}
        />
        <span>{uiTexts.recoveryLabel}</span>
      </label>
      <button type="submit" className="primary full" disabled={busy || secret === ""}>
        <span>{label}</span>
        <ArrowRight size={16} aria-hidden="true" />
      </button>
    </form>
  );
}
