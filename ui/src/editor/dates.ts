// Dates of the timestamp divider: local calendar dates "YYYY-MM-DD", shown as
// DD.MM.YYYY.

const isoDateShape = /^\d{4}-\d{2}-\d{2}$/;

/**
 * True for a "YYYY-MM-DD" text that names a real day: noon UTC of that day is
 * a valid moment whose UTC date prints back as the same ten characters (so the
 * 30th of February is refused).
 */
export function isIsoDate(text: unknown): text is string {
  if (typeof text !== "string" || !isoDateShape.test(text)) {
    return false;
  }
  const moment = new Date(`${text}T12:00:00Z`);
  return !Number.isNaN(moment.getTime()) && moment.toISOString().slice(0, 10) === text;
}

/** "YYYY-MM-DD" as "DD.MM.YYYY": the parts between "-" in reverse order, joined by ".". */
export function dottedDate(text: string): string {
  return text.split("-").reverse().join(".");
}

/** Today's local date, the year padded to four digits, month and day to two. */
export function todayIsoDate(now: Date = new Date()): string {
  const pad = (value: number, width: number) => String(value).padStart(width, "0");
  return `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1, 2)}-${pad(now.getDate(), 2)}`;
}
