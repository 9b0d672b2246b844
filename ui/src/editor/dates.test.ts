import { describe, expect, it } from "vitest";
import { dottedDate, isIsoDate, todayIsoDate } from "./dates";

describe("divider dates", () => {
  it.each([
    ["2024-02-29", true],
    ["2023-02-29", false],
    ["2024-02-30", false],
    ["2024-13-01", false],
    ["2024-00-10", false],
    ["2024-04-31", false],
    ["0001-01-01", true],
    ["9999-12-31", true],
    ["2024-2-29", false],
    ["24-02-29", false],
    ["2024-02-29T00:00", false],
    [" 2024-02-29", false],
    ["29.02.2024", false],
    ["", false],
  ])("isIsoDate(%j) is %s", (text, expected) => {
    expect(isIsoDate(text)).toBe(expected);
  });

  it("refuses values that are not texts", () => {
    expect(isIsoDate(null)).toBe(false);
    expect(isIsoDate(20240229)).toBe(false);
  });

  it("turns an ISO date into the dotted form without checking it", () => {
    expect(dottedDate("2024-02-29")).toBe("29.02.2024");
    expect(dottedDate("2024-02")).toBe("02.2024");
  });

  it("gives today's local date with the year padded to four digits", () => {
    expect(todayIsoDate(new Date(2024, 0, 5, 23, 59))).toBe("2024-01-05");
    const early = new Date(2024, 11, 31, 0, 0);
    early.setFullYear(812);
    expect(todayIsoDate(early)).toBe("0812-12-31");
  });
});
