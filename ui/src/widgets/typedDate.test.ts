import { describe, expect, it } from "vitest";
import { typedDate } from "./typedDate";

describe("typedDate", () => {
  it.each<[string, string | null | undefined]>([
    ["", null],
    ["   ", null],
    ["28122026", "2026-12-28"],
    ["28.12.2026", "2026-12-28"],
    [" 1.3.2026 ", "2026-03-01"],
    ["01/03/2026", "2026-03-01"],
    ["1-3-2026", "2026-03-01"],
    ["2026-12-28", "2026-12-28"],
    ["29022024", "2024-02-29"],
    // unfinished or not a real day
    ["2812", undefined],
    ["28.12.", undefined],
    ["28.12.26", undefined],
    ["30022026", undefined],
    ["31.04.2026", undefined],
    ["00.01.2026", undefined],
    ["28.13.2026", undefined],
    ["2026-02-30", undefined],
    ["28122026x", undefined],
    ["дд.мм.гггг", undefined],
  ])("%j reads as %j", (text, date) => {
    expect(typedDate(text)).toBe(date);
  });
});
