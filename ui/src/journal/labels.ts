// How the journal names dates. A "YYYY-MM-DD" date is read as local noon of
// that day, so every label names the same calendar day in every time zone.
import { isoLocalDate, shortDateLabel } from "../core/dates";
import { uiTexts } from "../core/texts";

function atLocalNoon(isoDate: string): Date {
  return new Date(`${isoDate}T12:00:00`);
}

/** The month header of the entry list: "май 2024 г.". */
export function monthLabel(isoDate: string): string {
  return atLocalNoon(isoDate).toLocaleDateString("ru-RU", { month: "long", year: "numeric" });
}

/** The date of a list row: "Сегодня" for today's local date, else "1 мая". */
export function rowDateLabel(isoDate: string, today: string = isoLocalDate()): string {
  return isoDate === today ? uiTexts.today : shortDateLabel(isoDate);
}

/** The weekday of an entry's date: "среда". */
export function weekdayLabel(isoDate: string): string {
  return atLocalNoon(isoDate).toLocaleDateString("ru-RU", { weekday: "long" });
}
