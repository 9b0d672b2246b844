import { useState, type FormEvent } from "react";
import { uiTexts } from "../core/texts";

/** The idle-lock choices in minutes; 0 is never. */
export const idleLockOptions = [1, 5, 15, 30, 60, 0] as const;

const custom = "custom";

function isChoice(minutes: number): boolean {
  return (idleLockOptions as readonly number[]).includes(minutes);
}

/** What the minutes field starts with: the stored minutes, 30 for never. */
function fieldText(minutes: number): string {
  return String(minutes === 0 ? 30 : minutes);
}

export interface IdleLockSettingProps {
  /** The stored minutes. */
  minutes: number;
  onSave: (minutes: number) => Promise<void>;
}

export function IdleLockSetting({ minutes, onSave }: IdleLockSettingProps) {
  const [customMode, setCustomMode] = useState(() => !isChoice(minutes));
  const [field, setField] = useState(() => fieldText(minutes));
  const [chosen, setChosen] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const save = async (value: number) => {
    setBusy(true);
    try {
      await onSave(value);
    } finally {
      setBusy(false);
      setChosen(null);
    }
  };

  const choose = (value: string) => {
    if (value === custom) {
      setCustomMode(true);
      setField(fieldText(minutes));
      return;
    }
    setCustomMode(false);
    setChosen(value);
    void save(Number(value));
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save(Number(field));
  };

  const shown = customMode ? custom : (chosen ?? String(minutes));
  return (
    <div className="idle-lock-settings">
      <label className="setting-row">
        <span>
          <strong>{uiTexts.idleLock}</strong>
          <small>{uiTexts.idleLockDetail}</small>
        </span>
        <select
          aria-label={uiTexts.idleLock}
          value={shown}
          disabled={busy}
          onChange={(event) => choose(event.target.value)}
        >
          {idleLockOptions.map((option) => (
            <option key={option} value={String(option)}>
              {option === 0 ? uiTexts.never : `${option} ${uiTexts.minutes}`}
            </option>
          ))}
          <option value={custom}>{uiTexts.customTime}</option>
        </select>
      </label>
      {customMode && (
        <form className="idle-lock-custom" onSubmit={submit}>
          <label className="field-label">
            <span>{uiTexts.idleMinutes}</span>
            <input
              type="number"
              min={1}
              max={240}
              step={1}
              required
              value={field}
              disabled={busy}
              onChange={(event) => setField(event.target.value)}
            />
          </label>
          <button type="submit" className="secondary" disabled={busy}>
            {uiTexts.saveSetting}
          </button>
        </form>
      )}
      <p className="hint">{uiTexts.idleWindowsLock}</p>
    </div>
  );
}
