// Reading a date as a person types it into a date field: day, month and year
// as digits ("28122026"), with dots, slashes or hyphens between them
// ("28.12.2026", "1.3.2026"), or the stored form "2026-12-28".
import { isIsoDate } from "../editor/dates";

const digitsOnly = /^(\d{2})(\d{2})(\d{4})$/;
const separated = /^(\d{1,2})[./-](\d{1,2})[./-](\d{4})$/;

/**
 * The calendar date "YYYY-MM-DD" a typed text names; null for an empty text;
 * undefined while the text names no real day (unfinished or wrong).
 */
export function typedDate(text: string): string | null | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  if (isIsoDate(trimmed)) return trimmed;
  const parts = digitsOnly.exec(trimmed) ?? separated.exec(trimmed);
  if (parts === null) return undefined;
  const [, day, month, year] = parts;
  const iso = `${year}-${month.padStart(2, "0")}-${day.padStart(2, "0")}`;
  return isIsoDate(iso) ? iso : undefined;
}
