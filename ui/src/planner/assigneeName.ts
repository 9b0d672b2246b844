// The page's check of an assignee name before it is sent: the back end
// normalises the name the same way and stores the normalised form.
import { plannerSettingsTexts } from "../core/texts";

export const maxAssigneeName = 100;

/** NFC, every run of Unicode white space as one space, trimmed. */
export function normaliseAssigneeName(text: string): string {
  return text.normalize("NFC").replace(/\p{White_Space}+/gu, " ").trim();
}

/** The user's text when the name cannot be stored, else empty. */
export function assigneeNameProblem(text: string): string {
  const name = normaliseAssigneeName(text);
  return name === "" || [...name].length > maxAssigneeName ? plannerSettingsTexts.assigneeNameRule : "";
}
