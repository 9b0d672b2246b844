// The theme: kept by the back end outside the vault (readable while locked),
// applied to the page as the attribute `data-theme` of the root element; the
// stylesheet does the rest and the back end colours the native window.
import { inApp } from "../core/bridge";
import type { Preferences, Theme } from "../core/records";
import { sendRequest } from "../core/request";

let confirmed: Preferences = { theme: "dark" };

/** The theme the back end last confirmed (dark until it answered). */
export function confirmedAppearance(): Preferences {
  return confirmed;
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
}

function toPreferences(answer: unknown): Preferences {
  const theme =
    typeof answer === "object" && answer !== null ? (answer as { theme?: unknown }).theme : undefined;
  return { theme: theme === "light" ? "light" : "dark" };
}

/**
 * Run once before the first render: asks the back end for the stored theme in
 * the application (dark when that fails), takes dark outside it, and applies it.
 */
export async function loadAppearance(): Promise<Preferences> {
  let loaded: Preferences = { theme: "dark" };
  if (inApp) {
    try {
      loaded = toPreferences(await sendRequest("appearance"));
    } catch {
      // A back end that cannot say leaves the page dark, as the window starts.
    }
  }
  confirmed = loaded;
  applyTheme(confirmed.theme);
  return confirmed;
}

let themeChain: Promise<unknown> = Promise.resolve();

/**
 * Changes the theme: the changes go to the back end one after another. Each
 * applies its theme at once, then stores it; a refused change puts the last
 * confirmed theme back and fails with the back end's text.
 */
export function changeTheme(preferences: Preferences): Promise<Preferences> {
  const step = themeChain
    .catch(() => undefined)
    .then(async () => {
      applyTheme(preferences.theme);
      try {
        confirmed = toPreferences(await sendRequest("setAppearance", { value: preferences }));
        return confirmed;
      } catch (error) {
        applyTheme(confirmed.theme);
        throw error;
      }
    });
  themeChain = step;
  return step;
}
