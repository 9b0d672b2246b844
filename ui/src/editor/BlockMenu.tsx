// The block menu: new blocks for the cursor's place, opened from the toolbar
// or by typing "/" in an empty line.
import type { ChainedCommands } from "@tiptap/core";
import {
  Heading1,
  Heading2,
  ImagePlus,
  List,
  ListChecks,
  ListOrdered,
  Minus,
  Quote,
  Table,
  Text,
  type LucideIcon,
} from "lucide-react";
import { useLayoutEffect, useRef } from "react";
import { uiTexts, type UiTextKey } from "../core/texts";

/** What a menu item does: a command chain on the focused editor, or adding a file. */
export type BlockAction = { chain: (chain: ChainedCommands) => ChainedCommands } | { addFile: true };

interface BlockItem {
  label: UiTextKey;
  icon: LucideIcon;
  action: BlockAction;
}

export const blockItems: readonly BlockItem[] = [
  { label: "text", icon: Text, action: { chain: (c) => c.setParagraph() } },
  { label: "heading1", icon: Heading1, action: { chain: (c) => c.toggleHeading({ level: 1 }) } },
  { label: "heading2", icon: Heading2, action: { chain: (c) => c.toggleHeading({ level: 2 }) } },
  { label: "bullet", icon: List, action: { chain: (c) => c.toggleBulletList() } },
  { label: "ordered", icon: ListOrdered, action: { chain: (c) => c.toggleOrderedList() } },
  { label: "checklist", icon: ListChecks, action: { chain: (c) => c.toggleTaskList() } },
  { label: "quote", icon: Quote, action: { chain: (c) => c.toggleBlockquote() } },
  { label: "divider", icon: Minus, action: { chain: (c) => c.setHorizontalRule() } },
  {
    label: "table",
    icon: Table,
    action: { chain: (c) => c.insertTable({ rows: 3, cols: 3, withHeaderRow: true }) },
  },
  { label: "addFile", icon: ImagePlus, action: { addFile: true } },
];

/** Where the caret stands, in the window's coordinates. */
export interface CaretBox {
  left: number;
  top: number;
  bottom: number;
}

/** The visible area around `element`: its nearest scrolling ancestor's box within the window. */
function visibleArea(element: Element): { top: number; bottom: number } {
  for (let at = element.parentElement; at; at = at.parentElement) {
    if (/(auto|scroll)/.test(getComputedStyle(at).overflowY)) {
      const box = at.getBoundingClientRect();
      return { top: Math.max(box.top, 0), bottom: Math.min(box.bottom, window.innerHeight) };
    }
  }
  return { top: 0, bottom: window.innerHeight };
}

/**
 * The menu under the toolbar's "+" button, or under the caret's line when
 * `caret` is given ("/" typed in the text): below the line, or above it
 * when the visible area has more room there and too little below.
 */
export function BlockMenu({ onChoose, caret }: { onChoose: (action: BlockAction) => void; caret?: CaretBox }) {
  const menu = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = menu.current;
    const frame = element?.offsetParent;
    if (!element || !frame || !caret) {
      return;
    }
    const origin = frame.getBoundingClientRect();
    const gap = 6;
    element.style.maxHeight = "";
    const natural = element.offsetHeight;
    const area = visibleArea(frame);
    const below = area.bottom - caret.bottom - 2 * gap;
    const above = caret.top - area.top - 2 * gap;
    // Under the line while it has room for the menu (or more room than above
    // it); the menu scrolls within what room there is.
    const under = below >= natural || below >= above;
    const height = Math.min(natural, under ? below : above);
    const top = under ? caret.bottom + gap : caret.top - gap - height;
    const left = Math.min(caret.left, window.innerWidth - element.offsetWidth - gap);
    element.style.maxHeight = `${height}px`;
    element.style.top = `${top - origin.top}px`;
    element.style.left = `${Math.max(left, gap) - origin.left}px`;
  }, [caret?.left, caret?.top, caret?.bottom]);
  return (
    <div ref={menu} className="block-menu glass" role="menu" aria-label={uiTexts.blockMenu}>
      {blockItems.map(({ label, icon: Icon, action }) => (
        <button
          key={label}
          type="button"
          role="menuitem"
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onChoose(action)}
        >
          <Icon size={17} aria-hidden="true" />
          <span>{uiTexts[label]}</span>
        </button>
      ))}
    </div>
  );
}
