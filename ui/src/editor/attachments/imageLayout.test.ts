import { describe, expect, it } from "vitest";
import {
  applyImageLayout,
  clampResizeWidth,
  clampWidthPercent,
  fileSizeLabel,
  imageLayoutOf,
  minimumWidthPercent,
} from "./imageLayout";

describe("picture widths", () => {
  it.each([
    [50, 50],
    [0.5, 0.5],
    [100, 100],
    [150, 100],
    [0, 100],
    [-5, 100],
    ["50", 100],
    [null, 100],
    [undefined, 100],
    [Number.NaN, 100],
    [Number.POSITIVE_INFINITY, 100],
  ])("a stored width of %j is shown as %j %%", (stored, shown) => {
    expect(clampWidthPercent(stored)).toBe(shown);
  });

  it("keeps at least 32 px while resizing", () => {
    expect(minimumWidthPercent(640)).toBe(5);
    expect(minimumWidthPercent(20)).toBe(100);
    expect(minimumWidthPercent(0)).toBe(100);
    expect(clampResizeWidth(1, 640)).toBe(5);
    expect(clampResizeWidth(130, 640)).toBe(100);
    expect(clampResizeWidth(42.5, 640)).toBe(42.5);
  });

  it("shows layouts other than left and right as block", () => {
    expect(imageLayoutOf("left")).toBe("left");
    expect(imageLayoutOf("right")).toBe("right");
    expect(imageLayoutOf("center")).toBe("block");
    expect(imageLayoutOf(null)).toBe("block");
  });
});

describe("applyImageLayout", () => {
  it.each([
    // 600 − 300 − 22 = 278: text flows beside the picture.
    [600, 50, "false"],
    // 600 − 420 − 22 = 158 < 180: the text goes below.
    [600, 70, "true"],
    // 404 − 202 − 22 = 180: exactly enough room; one pixel less is not.
    [404, 50, "false"],
    [402, 50, "true"],
    // A picture narrower than 32 px counts as 32 px wide.
    [240, 1, "false"],
    [233, 1, "true"],
  ])("an editor %i px wide with a picture at %d %% wraps below: %s", (editorWidth, width, wrap) => {
    const element = document.createElement("div");
    applyImageLayout(element, width, "left", editorWidth);
    expect(element.dataset.wrapBelow).toBe(wrap);
    expect(element.dataset.imageLayout).toBe("left");
    expect(element.style.width).toBe(`${width}%`);
  });
});

describe("file card sizes", () => {
  it.each([
    [0, "0 КБ"],
    [1, "1 КБ"],
    [1024, "1 КБ"],
    [1025, "2 КБ"],
    [26_214_400, "25600 КБ"],
    ["12", "0 КБ"],
  ])("%j bytes read %s", (size, label) => {
    expect(fileSizeLabel(size)).toBe(label);
  });
});
