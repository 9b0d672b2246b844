// Width and placement of pictures in the text column.
import { editorTexts } from "../../core/texts";

export type ImageLayout = "block" | "left" | "right";

/** The picture gap of the stylesheet beside a floated picture, in pixels. */
const floatGap = 22;
/** Less text column than this beside a floated picture, and the text goes below it. */
const minimumTextBeside = 180;
/** The smallest picture while resizing, in pixels. */
const minimumImagePixels = 32;

/** A stored width as a share of the column: a finite number above 0, at most 100; anything else is 100. */
export function clampWidthPercent(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.min(value, 100) : 100;
}

/** The stored layout as shown: "left" or "right" when the node says so, else "block". */
export function imageLayoutOf(value: unknown): ImageLayout {
  return value === "left" || value === "right" ? value : "block";
}

/** The smallest width while resizing: 32 px of an editor `editorWidth` px wide, as a percentage. */
export function minimumWidthPercent(editorWidth: number): number {
  return Math.min(100, (minimumImagePixels * 100) / Math.max(1, editorWidth));
}

export function clampResizeWidth(value: number, editorWidth: number): number {
  return Math.min(100, Math.max(minimumWidthPercent(editorWidth), value));
}

/** True when less than 180 px of text would fit beside a picture of this width. */
export function wrapsBelow(widthPercent: number, editorWidth: number): boolean {
  const pictureWidth = Math.max(Math.min(minimumImagePixels, editorWidth), (editorWidth * widthPercent) / 100);
  return editorWidth - pictureWidth - floatGap < minimumTextBeside;
}

/** Sets a picture element's width, layout and text-wrap attribute. */
export function applyImageLayout(
  element: HTMLElement,
  widthPercent: number,
  layout: ImageLayout,
  editorWidth: number,
): void {
  element.style.width = `${widthPercent}%`;
  element.dataset.imageLayout = layout;
  element.dataset.wrapBelow = wrapsBelow(widthPercent, editorWidth) ? "true" : "false";
}

/** A file size as the file card shows it: whole kilobytes, rounded up. */
export function fileSizeLabel(size: unknown): string {
  const bytes = typeof size === "number" && Number.isFinite(size) && size > 0 ? size : 0;
  return `${Math.ceil(bytes / 1024)} ${editorTexts.kilobytes}`;
}
