// Dates as the page shows and sends them. The page computes local calendar
// dates itself; stored times are only ever shown, never parsed for logic.

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

/** The local calendar date of a moment as "YYYY-MM-DD" (the year unpadded). */
export function isoLocalDate(date: Date = new Date()): string {
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

/** A formatter of calendar dates, as `calendarDateFormat` gives it. */
export interface CalendarDateFormat {
  format(date: Date): string;
}

/**
 * A formatter of calendar dates for `formatCalendarDate`, made on its first
 * use (a module that keeps one costs the page's start nothing) and kept: it
 * reads its dates in UTC, so it names the same day whatever zone the system
 * is in when it was made or is in later.
 */
export function calendarDateFormat(options: Intl.DateTimeFormatOptions): CalendarDateFormat {
  let made: Intl.DateTimeFormat | undefined;
  return {
    format(date) {
      made ??= new Intl.DateTimeFormat("ru-RU", { ...options, timeZone: "UTC" });
      return made.format(date);
    },
  };
}

/**
 * A "YYYY-MM-DD" date through a formatter of `calendarDateFormat`: the date
 * is read as noon UTC of that day, so the label names that calendar day in
 * every time zone. A date that does not parse reads "Invalid Date".
 *
 * The formatters are kept rather than made per call (as `toLocaleDateString`
 * with options does): each one holds native memory that the script engine's
 * collector does not count, and scrolling the entry list of a long journal
 * piled up about a hundred megabytes of them per pass.
 */
export function formatCalendarDate(format: CalendarDateFormat, isoDate: string): string {
  const noon = new Date(`${isoDate}T12:00:00Z`);
  return Number.isNaN(noon.getTime()) ? String(noon) : format.format(noon);
}

const dayAndMonth = calendarDateFormat({ day: "numeric", month: "long" });

/** A "YYYY-MM-DD" date as "31 декабря". */
export function shortDateLabel(isoDate: string): string {
  return formatCalendarDate(dayAndMonth, isoDate);
}
