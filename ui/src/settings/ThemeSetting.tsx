import { useState } from "react";
import type { Theme } from "../core/records";
import { errorText } from "../core/request";
import { uiTexts } from "../core/texts";
import { changeTheme, confirmedAppearance } from "./appearance";

/** The theme row: applies a choice at once and returns to the stored theme when it is refused. */
export function ThemeSetting() {
  const [theme, setTheme] = useState<Theme>(() => confirmedAppearance().theme);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");

  const choose = async (next: Theme) => {
    setTheme(next);
    setSaving(true);
    setError("");
    try {
      await changeTheme({ theme: next });
    } catch (failure) {
      setTheme(confirmedAppearance().theme);
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="setting-row appearance-setting">
      <div>
        <strong>{uiTexts.theme}</strong>
        <small>{uiTexts.themeDetail}</small>
        {error !== "" && (
          <p role="alert">
            {error}
          </p>
        )}
      </div>
      <select
        aria-label={uiTexts.theme}
        value={theme}
        disabled={saving}
        onChange={(event) => void choose(event.target.value as Theme)}
      >
        <option value="dark">{uiTexts.themeDark}</option>
        <option value="light">{uiTexts.themeLight}</option>
      </select>
    </div>
  );
}
