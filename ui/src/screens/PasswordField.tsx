export interface PasswordFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  autoComplete: "new-password" | "off";
  autoFocus?: boolean;
  minLength?: number;
  spellCheck?: boolean;
}

/** A labelled, required password input; the page never fills it in itself. */
export function PasswordField({ label, value, onChange, autoComplete, autoFocus, minLength, spellCheck }: PasswordFieldProps) {
  return (
    <label className="field-label">
      <span>{label}</span>
      <input
        type="password"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        autoFocus={autoFocus}
        required
        minLength={minLength}
        autoComplete={autoComplete}
        spellCheck={spellCheck}
      />
    </label>
  );
}
