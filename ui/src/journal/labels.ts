// How the journal names dates. Every label names the calendar day of its
// "YYYY-MM-DD" date in every time zone (core/dates.ts).
import { calendarDateFormat, formatCalendarDate, isoLocalDate, shortDateLabel } from "../core/dates";
import { uiTexts } from "../core/texts";

const monthAndYear = calendarDateFormat({ month: "long", year: "numeric" });
const weekday = calendarDateFormat({ weekday: "long" });

/** The month header of the entry list: "май 2024 г.". */
export function monthLabel(isoDate: string): string {
  return formatCalendarDate(monthAndYear, isoDate);
}

/** The date of a list row: "Сегодня" for today's local date, else "1 мая". */
export function rowDateLabel(isoDate: string, today: string = isoLocalDate()): string {
  return isoDate === today ? uiTexts.today : shortDateLabel(isoDate);
}

/** The weekday of an entry's date: "среда". */
export function weekdayLabel(isoDate: string): string {
  return formatCalendarDate(weekday, isoDate);
}
