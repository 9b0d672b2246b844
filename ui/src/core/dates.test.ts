import { afterEach, describe, expect, it, vi } from "vitest";
import { calendarDateFormat, formatCalendarDate, isoLocalDate, shortDateLabel } from "./dates";

// Node re-reads the zone whenever TZ is assigned, so one process can walk
// through several of them.
const originalZone = process.env.TZ;
const zones = [
  "UTC",
  "Europe/Moscow",
  "Asia/Kamchatka",
  "Pacific/Kiritimati", // UTC+14
  "America/New_York",
  "Pacific/Pago_Pago", // UTC-11
];

function inZone(zone: string, check: () => void): void {
  process.env.TZ = zone;
  check();
}

afterEach(() => {
  if (originalZone === undefined) {
    delete process.env.TZ;
  } else {
    process.env.TZ = originalZone;
  }
});

describe("isoLocalDate", () => {
  it.each(zones)("keeps 23:59 on 31 December in its own year (%s)", (zone) => {
    inZone(zone, () => {
      expect(isoLocalDate(new Date(2024, 11, 31, 23, 59, 59))).toBe("2024-12-31");
      expect(isoLocalDate(new Date(2025, 0, 1, 0, 0, 0))).toBe("2025-01-01");
    });
  });

  it("pads month and day but not the year", () => {
    const early = new Date(2024, 0, 5, 12);
    early.setFullYear(987);
    expect(isoLocalDate(early)).toBe("987-01-05");
    expect(isoLocalDate(new Date(2024, 8, 9, 12))).toBe("2024-09-09");
    expect(isoLocalDate(new Date(2024, 10, 30, 12))).toBe("2024-11-30");
  });

  it("takes the present moment by default", () => {
    const before = isoLocalDate(new Date());
    const value = isoLocalDate();
    const after = isoLocalDate(new Date());
    expect([before, after]).toContain(value);
  });
});

describe("shortDateLabel", () => {
  it.each(zones)("names the same calendar day in %s", (zone) => {
    inZone(zone, () => {
      expect(shortDateLabel("2024-12-31")).toBe("31 декабря");
      expect(shortDateLabel("2025-01-01")).toBe("1 января");
      expect(shortDateLabel("2024-02-29")).toBe("29 февраля");
      expect(shortDateLabel("2024-03-10")).toBe("10 марта");
    });
  });

  it("follows a change of zone between calls", () => {
    inZone("Pacific/Kiritimati", () => expect(shortDateLabel("2024-06-01")).toBe("1 июня"));
    inZone("Pacific/Pago_Pago", () => expect(shortDateLabel("2024-06-01")).toBe("1 июня"));
  });
});

describe("calendarDateFormat", () => {
  it("makes its formatter on the first date it formats, then keeps it", () => {
    const Made = Intl.DateTimeFormat;
    const made = vi.spyOn(Intl, "DateTimeFormat").mockImplementation(function (...args) {
      return new Made(...args);
    });
    const format = calendarDateFormat({ month: "long", year: "numeric" });
    expect(made).not.toHaveBeenCalled();
    expect(formatCalendarDate(format, "2024-12-31")).toBe("декабрь 2024 г.");
    expect(formatCalendarDate(format, "2025-01-01")).toBe("январь 2025 г.");
    expect(formatCalendarDate(format, "not a date")).toBe("Invalid Date");
    expect(made).toHaveBeenCalledTimes(1);
  });
});
