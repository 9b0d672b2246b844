import { describe, expect, it } from "vitest";
import { buildKeyboardLayout, clampHeight, clampWidth, layoutBadge, type GuideKey } from "./layout";

const labels = (row: GuideKey[]) => row.map((key) => key.label).join(" ");
const units = (row: GuideKey[]) => row.reduce((sum, key) => sum + key.width, 0);

describe("buildKeyboardLayout", () => {
  it.each(["en-US", "ru-RU"])("gives five rows of 15 key units each for %s", (layout) => {
    const rows = buildKeyboardLayout(layout);
    expect(rows.map(units)).toEqual([15, 15, 15, 15, 15]);
  });

  it("draws the US and the Russian character keys with their shifted labels", () => {
    const us = buildKeyboardLayout("en-US");
    const ru = buildKeyboardLayout("ru-RU");
    expect(labels(us[1])).toBe("Tab Q W E R T Y U I O P [ ] \\");
    expect(labels(ru[1])).toBe("Tab Й Ц У К Е Н Г Ш Щ З Х Ъ \\");
    expect(labels(ru[4])).toBe("Ctrl Win Alt Пробел Alt Win ☰ Ctrl");
    expect(labels(us[4])).toContain("Space");
    expect(us[0].map((key) => key.shifted ?? "").join("")).toBe("~!@#$%^&*()_+");
    expect(ru[0].map((key) => key.shifted ?? "").join("")).toBe('!"№;%:?*()_+');
    expect(us[2].map((key) => key.shifted ?? "").join("")).toBe(':"');
    expect(us[3].map((key) => key.shifted ?? "").join("")).toBe("<>?");
    expect(ru[3].map((key) => key.shifted ?? "").join("")).toBe(",");
    expect(ru[2].some((key) => key.shifted !== undefined)).toBe(false);
    expect(us[1].at(-1)).toMatchObject({ label: "\\", shifted: "|", zone: 8, width: 1.5 });
    expect(ru[1].at(-1)).toMatchObject({ label: "\\", shifted: "/", zone: 8 });
  });

  it("gives any other layout the US picture", () => {
    expect(buildKeyboardLayout("unsupported")).toEqual(buildKeyboardLayout("en-US"));
  });

  it("marks the finger zones and the two home keys", () => {
    const rows = buildKeyboardLayout("ru-RU");
    // The character keys (the backslash key, zone 8, is a special key).
    const characterZones = rows.slice(0, 4).map((row) => row.filter((key) => key.zone > 0 && key.label !== "\\"));
    expect(characterZones.map((row) => row.map((key) => key.zone).join(""))).toEqual([
      "1123445567888",
      "123445567888",
      "12344556788",
      "1234455678",
    ]);
    const home = rows.flat().filter((key) => key.home).map((key) => key.label);
    expect(home).toEqual(["А", "О"]);
    expect(buildKeyboardLayout("en-US").flat().filter((key) => key.home).map((key) => key.label)).toEqual(["F", "J"]);
    for (const key of rows.flat().filter((key) => key.zone === 0)) {
      expect(key.shifted).toBeUndefined();
    }
  });
});

describe("the guide's sizes", () => {
  it.each([
    // value, window height, height
    [190, 900, 190],
    [500, 900, 340],
    [100, 900, 170],
    [500, 600, 270],
    [300, 350, 170],
    [250.4, 900, 250],
  ])("height %d in a window %d high is %d", (value, windowHeight, expected) => {
    expect(clampHeight(value, windowHeight)).toBe(expected);
  });

  it.each([
    [360, 1600, 360],
    [900, 1600, 520],
    [900, 1000, 450],
    [100, 1600, 300],
    [520, 500, 300],
  ])("width %d in a window %d wide is %d", (value, windowWidth, expected) => {
    expect(clampWidth(value, windowWidth)).toBe(expected);
  });

  it.each([
    ["ru-RU", "РУС"],
    ["en-US", "ENG · US"],
    ["unsupported", "—"],
  ])("shows %s as %s", (layout, badge) => {
    expect(layoutBadge({ layout, id: "00000000", capsLock: false })).toBe(badge);
  });
});
