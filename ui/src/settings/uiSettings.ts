// The page's settings object, kept inside the vault under the key
// `preferences`. The page holds a copy and always sends the whole object back;
// the back end validates it and keeps `recoveryConfirmed` itself.

export interface UiSettings {
  opaque: boolean;
  lastEntry: string | null;
  recoveryConfirmed: boolean;
  idleLockMinutes?: number;
  keyboardVisible?: boolean;
  keyboardHeight?: number;
  keyboardWidth?: number;
}

export const defaultUiSettings: UiSettings = Object.freeze({
  opaque: false,
  lastEntry: null,
  recoveryConfirmed: false,
});

/** The `settings` answer as the page keeps it. */
export function toUiSettings(answer: unknown): UiSettings {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer)) {
    return { ...defaultUiSettings };
  }
  return { ...defaultUiSettings, ...(answer as Partial<UiSettings>) };
}

/** The width of the keyboard guide as the page shows it: 360 when unset, at most 520. */
export function keyboardWidthOf(settings: UiSettings): number {
  return Math.min(settings.keyboardWidth ?? 360, 520);
}

/** The height of the keyboard guide: 190 when unset. */
export function keyboardHeightOf(settings: UiSettings): number {
  return settings.keyboardHeight ?? 190;
}

/** The idle-lock minutes: 30 when unset. */
export function idleLockMinutesOf(settings: UiSettings): number {
  return settings.idleLockMinutes ?? 30;
}
