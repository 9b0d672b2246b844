import { ArrowRight, Feather, KeyRound } from "lucide-react";
import { useState, type FormEvent } from "react";
import { uiTexts } from "../core/texts";
import { CredentialForm } from "./CredentialForm";
import { PasswordField } from "./PasswordField";

/** The page's own length check of a new password, in the string's UTF-16 units. */
export const minimumPasswordLength = 10;

export interface CreateOrUnlockFormProps {
  /** True on the create screen, false on the unlock screen. */
  create: boolean;
  busy: boolean;
  onSubmit: (secret: string, recovery: boolean) => void;
}

export function CreateOrUnlockForm({ create, busy, onSubmit }: CreateOrUnlockFormProps) {
  return create ? <CreateForm busy={busy} onSubmit={onSubmit} /> : <UnlockForm busy={busy} onSubmit={onSubmit} />;
}

function CreateForm({ busy, onSubmit }: Omit<CreateOrUnlockFormProps, "create">) {
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [formError, setFormError] = useState("");

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (password !== again) {
      setFormError(uiTexts.mismatch);
      return;
    }
    setPassword("");
    setAgain("");
    onSubmit(password, false);
  };

  return (
    <>
      <div className="form-emblem" aria-hidden="true">
        <Feather size={23} />
      </div>
      <h1>{uiTexts.create}</h1>
      <p className="form-intro">{uiTexts.startIntro}</p>
      <form className="create-form" onSubmit={submit}>
        <PasswordField
          label={uiTexts.password}
          value={password}
          onChange={setPassword}
          autoComplete="new-password"
          autoFocus
          minLength={minimumPasswordLength}
        />
        <PasswordField
          label={uiTexts.passwordAgain}
          value={again}
          onChange={setAgain}
          autoComplete="new-password"
          minLength={minimumPasswordLength}
        />
        <p className="hint">{uiTexts.passwordHint}</p>
        {formError !== "" && <p className="form-error">{formError}</p>}
        <button
          type="submit"
          className="primary full"
          disabled={busy || password.length < minimumPasswordLength || again === ""}
        >
          <span>{uiTexts.create}</span>
          <ArrowRight size={16} aria-hidden="true" />
        </button>
      </form>
    </>
  );
}

function UnlockForm({ busy, onSubmit }: Omit<CreateOrUnlockFormProps, "create">) {
  return (
    <>
      <div className="form-emblem" aria-hidden="true">
        <KeyRound size={22} />
      </div>
      <h1>{uiTexts.unlockTitle}</h1>
      <p className="form-intro">{uiTexts.unlockBody}</p>
      <CredentialForm busy={busy} label={uiTexts.unlock} onSubmit={onSubmit} />
    </>
  );
}
