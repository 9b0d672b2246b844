// What the toolbar shows of the editor's state, taken after each transaction.
// The toolbar redraws only when this changes, so typing in a long entry
// redraws neither the toolbar nor the editor around it.
import type { Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import { highlightColors } from "./highlight";
import { canHighlight, selectionHighlighted } from "./highlightTools";

/** The block menu while open; `slash` when a typed "/" opened it. */
export interface BlockMenuState {
  slash: boolean;
}

export interface ToolbarState {
  bold: boolean;
  italic: boolean;
  strike: boolean;
  taskList: boolean;
  table: boolean;
  /** The highlight button's state and each colour's. */
  highlighted: boolean;
  canHighlight: boolean;
  colours: boolean[];
}

export function selectToolbarState(editor: Editor): ToolbarState {
  return {
    bold: editor.isActive("bold"),
    italic: editor.isActive("italic"),
    strike: editor.isActive("strike"),
    taskList: editor.isActive("taskList"),
    table: editor.isActive("table"),
    highlighted: selectionHighlighted(editor),
    canHighlight: canHighlight(editor),
    colours: highlightColors.map((colour) => selectionHighlighted(editor, colour)),
  };
}

export function useToolbarState(editor: Editor): ToolbarState {
  return useEditorState({ editor, selector: ({ editor: current }) => selectToolbarState(current) });
}

/** Whether the cursor is in a table, and while it is, a count that changes with every transaction. */
export function useTableTick(editor: Editor): number {
  return useEditorState({
    editor,
    selector: ({ editor: current, transactionNumber }) => (current.isActive("table") ? transactionNumber + 1 : 0),
  });
}
