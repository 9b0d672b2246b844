// Grouping of the task history by local day and arrival stage, and the times
// and dates it is labelled with.
import { describe, expect, it } from "vitest";
import { eventLocalTime, groupHistoryEvents, longDateLabel, mergeHistoryEvents, offsetLabel } from "./historyGroups";
import { historyEvent } from "./testPlanner";


describe("local times", () => {
  it.each<[string, number | null, string, string]>([
    ["2026-03-01T23:30:00Z", 10800, "02:30:00", "UTC+03:00"],
    ["2026-03-01T12:00:00Z", -12600, "08:30:00", "UTC\u221203:30"],
    ["2026-03-01T12:00:05Z", null, "12:00:05", "UTC+00:00"],
    ["2026-03-01T00:10:00Z", -3600, "23:10:00", "UTC\u221201:00"],
  ])("%s at offset %s reads %s (%s)", (occurredAt, utcOffset, time, label) => {
    expect(eventLocalTime(historyEvent(1, { occurredAt, utcOffset }))).toBe(time);
    expect(offsetLabel(utcOffset)).toBe(label);
  });

  it.each([
    ["2026-03-01", "1 марта 2026 г."],
    ["2026-12-31", "31 декабря 2026 г."],
  ])("%s is %s whatever the time zone", (date, label) => {
    expect(longDateLabel(date)).toBe(label);
  });
});

describe("groupHistoryEvents", () => {
  const to = (id: string | null, name: string) => ({ from: { id: null, name: "Входящие" }, to: { id, name } });

  it("sorts by time then id, keeps only placed creations and moves, and groups by day and arrival stage", () => {
    const events = [
      historyEvent(5, { occurredAt: "2026-03-02T09:00:00Z", localDate: "2026-03-02", context: to("s1", "В работе") }),
      historyEvent(4, { occurredAt: "2026-03-01T12:00:00Z", context: to("s2", "Готово") }),
      historyEvent(3, { occurredAt: "2026-03-01T11:00:00Z", context: to("s1", "В работе (новое имя)") }),
      historyEvent(2, { occurredAt: "2026-03-01T10:00:00Z", context: to("s1", "В работе") }),
      historyEvent(1, { occurredAt: "2026-03-01T10:00:00Z", kind: "created", context: to(null, "Входящие") }),
      historyEvent(6, { kind: "baseline", context: to("s1", "В работе") }),
      historyEvent(7, { kind: "edited" }),
      historyEvent(8, { localDate: null }),
      historyEvent(9, { context: null, incomplete: true }),
      historyEvent(10, { occurredAt: "2026-03-01T13:00:00Z", context: to("", "Входящие") }),
    ];
    const days = groupHistoryEvents(events);
    expect(days.map((day) => [day.localDate, day.stages.map((group) => [group.key, group.heading?.name, group.events.map((event) => event.id)])])).toEqual([
      ["2026-03-01", [["inbox", "Входящие", [1, 10]], ["s1", "В работе", [2, 3]], ["s2", "Готово", [4]]]],
      ["2026-03-02", [["s1", "В работе", [5]]]],
    ]);
  });

  it("an event late in UTC lands on the next local day", () => {
    const days = groupHistoryEvents([historyEvent(1, { occurredAt: "2026-03-01T23:30:00Z", utcOffset: 10800, localDate: "2026-03-02" })]);
    expect(days.map((day) => day.localDate)).toEqual(["2026-03-02"]);
  });
});

describe("mergeHistoryEvents", () => {
  it("appends a page and keeps each id once, at its first place, with the record that came last", () => {
    const held = [historyEvent(1), historyEvent(2, { reason: "old" })];
    const page = [historyEvent(2, { reason: "new" }), historyEvent(3)];
    expect(mergeHistoryEvents(held, page).map((event) => [event.id, event.reason])).toEqual([
      [1, "board"],
      [2, "new"],
      [3, "board"],
    ]);
  });
});
