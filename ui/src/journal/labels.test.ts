import { afterEach, describe, expect, it, vi } from "vitest";
import { monthLabel, rowDateLabel, weekdayLabel } from "./labels";

afterEach(() => {
  vi.unstubAllEnvs();
});

describe("journal date labels", () => {
  // Node re-reads the zone whenever TZ is assigned; the labels' formatters
  // are made once, before any of these zones is set.
  it.each(["UTC", "Europe/Moscow", "Pacific/Kiritimati", "Pacific/Pago_Pago"])(
    "name the entry's own calendar day in %s",
    (zone) => {
      vi.stubEnv("TZ", zone);
      expect(monthLabel("2024-12-31")).toBe("декабрь 2024 г.");
      expect(monthLabel("2025-01-01")).toBe("январь 2025 г.");
      expect(weekdayLabel("2024-12-31")).toBe("вторник");
      expect(weekdayLabel("2025-01-01")).toBe("среда");
      expect(rowDateLabel("2024-02-29", "2024-03-01")).toBe("29 февраля");
      expect(rowDateLabel("2024-03-01", "2024-03-01")).toBe("Сегодня");
    },
  );

  it("read a date that does not parse as Invalid Date", () => {
    expect(monthLabel("2024-13-01")).toBe("Invalid Date");
    expect(weekdayLabel("")).toBe("Invalid Date");
  });
});
