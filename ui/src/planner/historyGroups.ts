// The task history as the history panel shows it: creations and moves grouped
// by the local day they happened on and, within a day, by the stage the task
// arrived in; times read at each event's own UTC offset.
import { calendarDateFormat, formatCalendarDate } from "../core/dates";
import type { TaskEvent } from "../core/records";

export interface StageSnapshot {
  id: string | null;
  name: string;
}

export interface MoveContext {
  from?: StageSnapshot | null;
  to?: StageSnapshot | null;
}

export interface StageGroup {
  key: string;
  heading: StageSnapshot | null;
  events: TaskEvent[];
}

export interface HistoryDay {
  localDate: string;
  stages: StageGroup[];
}

export function eventContext(event: TaskEvent): MoveContext | null {
  return event.context !== null && typeof event.context === "object" ? (event.context as MoveContext) : null;
}

function instant(event: TaskEvent): number {
  return Date.parse(event.occurredAt);
}

export function groupHistoryEvents(events: readonly TaskEvent[]): HistoryDay[] {
  const sorted = [...events].sort((a, b) => instant(a) - instant(b) || a.id - b.id);
  const days = new Map<string, Map<string, StageGroup>>();
  for (const event of sorted) {
    const context = eventContext(event);
    if (event.localDate === null || context === null || (event.kind !== "created" && event.kind !== "moved")) continue;
    const key = context.to?.id ? context.to.id : "inbox";
    let day = days.get(event.localDate);
    if (day === undefined) {
      day = new Map();
      days.set(event.localDate, day);
    }
    let group = day.get(key);
    if (group === undefined) {
      group = { key, heading: context.to ?? null, events: [] };
      day.set(key, group);
    }
    group.events.push(event);
  }
  return [...days.keys()].sort().map((localDate) => ({ localDate, stages: [...(days.get(localDate)?.values() ?? [])] }));
}

/** HH:MM:SS of the event's instant at its own offset (0 when unknown). */
export function eventLocalTime(event: TaskEvent): string {
  return new Date(instant(event) + (event.utcOffset ?? 0) * 1000).toISOString().slice(11, 19);
}

/** "UTC+03:00" or "UTC−03:30" (a minus sign) for an offset in seconds. */
export function offsetLabel(offset: number | null): string {
  const seconds = offset ?? 0;
  const absolute = Math.abs(seconds);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `UTC${seconds >= 0 ? "+" : "\u2212"}${pad(Math.floor(absolute / 3600))}:${pad(Math.floor((absolute % 3600) / 60))}`;
}

const longDate = calendarDateFormat({ day: "numeric", month: "long", year: "numeric" });

/** The date in words, taken at noon UTC so the day never shifts. */
export function longDateLabel(isoDate: string): string {
  return formatCalendarDate(longDate, isoDate);
}

/** Appends a page and keeps one event per id: the place of its first occurrence, the record that came last. */
export function mergeHistoryEvents(held: readonly TaskEvent[], page: readonly TaskEvent[]): TaskEvent[] {
  const byId = new Map<number, TaskEvent>();
  for (const event of [...held, ...page]) byId.set(event.id, event);
  return [...byId.values()];
}
