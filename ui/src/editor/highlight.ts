// The highlight mark: a coloured marker over text, not continued by typing at
// its end.
import { Mark } from "@tiptap/core";
import { uiTexts, type UiTextKey } from "../core/texts";

/** The marker colours in the palette's order. */
export const highlightColors = ["lavender", "yellow", "green", "pink"] as const;

export type HighlightColor = (typeof highlightColors)[number];

export const defaultHighlightColor: HighlightColor = "lavender";

export function isHighlightColor(value: unknown): value is HighlightColor {
  return (highlightColors as readonly unknown[]).includes(value);
}

const paletteKeys: Record<HighlightColor, UiTextKey> = {
  lavender: "highlightLavender",
  yellow: "highlightYellow",
  green: "highlightGreen",
  pink: "highlightPink",
};

/** The palette name of a colour ("Лавандовый маркер" ...). */
export function highlightColorName(color: HighlightColor): string {
  return uiTexts[paletteKeys[color]];
}

export const Highlight = Mark.create({
  name: "highlight",

  inclusive: false,

  addAttributes() {
    return {
      color: {
        default: defaultHighlightColor,
        parseHTML: (element: HTMLElement) => {
          const color = element.getAttribute("data-highlight");
          return isHighlightColor(color) ? color : defaultHighlightColor;
        },
        renderHTML: (attributes: { color?: unknown }) => ({
          "data-highlight": isHighlightColor(attributes.color) ? attributes.color : defaultHighlightColor,
        }),
      },
    };
  },

  parseHTML() {
    return [{ tag: "mark" }];
  },

  renderHTML({ HTMLAttributes }) {
    return ["mark", HTMLAttributes, 0];
  },
});
