// Dates as the page shows and sends them. The page computes local calendar
// dates itself; stored times are only ever shown, never parsed for logic.

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

/** The local calendar date of a moment as "YYYY-MM-DD" (the year unpadded). */
export function isoLocalDate(date: Date = new Date()): string {
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

/**
 * A "YYYY-MM-DD" date as "31 декабря". The date is read as local noon, so the
 * label names the same calendar day in every time zone. The formatter is made
 * per call: one kept from an earlier call would keep the zone it was made in.
 */
export function shortDateLabel(isoDate: string): string {
  return new Date(`${isoDate}T12:00:00`).toLocaleDateString("ru-RU", {
    day: "numeric",
    month: "long",
  });
}
