import { useState, type FormEvent } from "react";
import { uiTexts } from "../core/texts";
import { minimumPasswordLength } from "../screens/CreateOrUnlockForm";
import { PasswordField } from "../screens/PasswordField";

export interface ChangePasswordFormProps {
  busy: boolean;
  onSubmit: (password: string) => void;
}

/** The new password twice; the button waits until both agree and are long enough. */
export function ChangePasswordForm({ busy, onSubmit }: ChangePasswordFormProps) {
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const ready = password.length >= minimumPasswordLength && password === again;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy) {
      return;
    }
    const chosen = password;
    setPassword("");
    setAgain("");
    onSubmit(chosen);
  };

  return (
    <form onSubmit={submit}>
      <PasswordField
        label={uiTexts.newPassword}
        value={password}
        onChange={setPassword}
        autoComplete="new-password"
        minLength={minimumPasswordLength}
      />
      <PasswordField label={uiTexts.passwordAgain} value={again} onChange={setAgain} autoComplete="new-password" />
      <button type="submit" className="secondary" disabled={busy || !ready}>
        {uiTexts.changePassword}
      </button>
    </form>
  );
}
