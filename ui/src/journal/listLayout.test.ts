import { describe, expect, it } from "vitest";
import type { EntrySummary } from "../core/records";
import { layoutEntryList, visibleSlots } from "./listLayout";

const row = (id: string, date: string): EntrySummary => ({
  id,
  date,
  title: id,
  excerpt: "",
  favorite: false,
  deleted: false,
  updatedAt: `${date}T08:00:00+00:00`,
});

/** `count` rows, newest first, `perMonth` of them in each month. */
function rows(count: number, perMonth = count): EntrySummary[] {
  return Array.from({ length: count }, (_, index) => {
    const month = Math.floor(index / perMonth);
    const year = 2024 - Math.floor(month / 12);
    const day = 28 - (index % perMonth) % 28;
    return row(`r${index}`, `${year}-${String(12 - (month % 12)).padStart(2, "0")}-${String(day).padStart(2, "0")}`);
  });
}

describe("layoutEntryList", () => {
  it("puts a month header above the first row and above every row whose month differs from the row before", () => {
    const list = [
      row("a", "2024-05-20"),
      row("b", "2024-05-01"),
      row("c", "2024-04-30"),
      row("d", "2023-04-30"), // same month name, another year
      row("e", "2024-05-02"), // back to a month seen before: the row above differs
    ];
    const { slots, height } = layoutEntryList(list, false);
    expect(slots.map((slot) => [slot.row.id, slot.monthHeader, slot.top, slot.height])).toEqual([
      ["a", true, 0, 156],
      ["b", false, 156, 120],
      ["c", true, 276, 156],
      ["d", true, 432, 156],
      ["e", true, 588, 156],
    ]);
    expect(height).toBe(744);
  });

  it("adds room for the more button only when more rows may follow", () => {
    const page = rows(60);
    expect(layoutEntryList(page, false).height).toBe(36 + 60 * 120);
    expect(layoutEntryList(page, true).height).toBe(36 + 60 * 120 + 48);
    expect(layoutEntryList([], true)).toEqual({ slots: [], height: 0 });
  });
});

describe("visibleSlots", () => {
  it("creates only the rows near the visible band, however many are loaded", () => {
    const layout = layoutEntryList(rows(5000, 20), true);
    for (const scrollTop of [0, 120_000, layout.height - 700]) {
      const visible = visibleSlots(layout, scrollTop, 700);
      expect(visible.length).toBeGreaterThan(5);
      expect(visible.length).toBeLessThan(15);
      // Every created slot reaches into the widened band, and none beside it is left out.
      for (const slot of visible) {
        expect(slot.top + slot.height).toBeGreaterThan(scrollTop - 240);
        expect(slot.top).toBeLessThan(scrollTop + 700 + 240);
      }
      const first = layout.slots.indexOf(visible[0]);
      const before = layout.slots[first - 1];
      const after = layout.slots[first + visible.length];
      if (before) expect(before.top + before.height).toBeLessThanOrEqual(scrollTop - 240);
      if (after) expect(after.top).toBeGreaterThanOrEqual(scrollTop + 940);
    }
  });

  it.each([
    // One month: slot 0 is 0..156, slot n (n >= 1) is 36 + 120n .. 156 + 120n.
    ["the top", 0, 700, ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"]],
    // The band is 260..1200: slot 1 ends at 276 and is kept, slot 9 starts at 1116.
    ["a row ending just inside the band", 500, 460, ["r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"]],
    // Band 276..1216: slot 1 ends exactly where the band begins and is left out.
    ["a row ending exactly at the band", 516, 460, ["r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"]],
  ])("at %s", (_name, scrollTop, viewport, ids) => {
    const layout = layoutEntryList(rows(40), false);
    expect(visibleSlots(layout, scrollTop, viewport).map((slot) => slot.row.id)).toEqual(ids);
  });
});
