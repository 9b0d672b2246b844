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

export function BlockMenu({ onChoose }: { onChoose: (action: BlockAction) => void }) {
  return (
    <div className="block-menu glass" role="menu" aria-label={uiTexts.blockMenu}>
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
