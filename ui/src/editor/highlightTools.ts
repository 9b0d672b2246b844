// Setting and removing the highlight over the selection.
import type { Editor } from "@tiptap/core";
import { dispatchOwnStep } from "./undoStep";
import type { HighlightColor } from "./highlight";

/** True when the selection carries a highlight (of `color`, when given). */
export function selectionHighlighted(editor: Editor, color?: HighlightColor): boolean {
  return color === undefined ? editor.isActive("highlight") : editor.isActive("highlight", { color });
}

/** True when a highlight can be set on the current selection. */
export function canHighlight(editor: Editor): boolean {
  return !editor.state.selection.empty && editor.can().setMark("highlight");
}

/**
 * Removes the highlight from the selection (`color` null, or the colour the
 * selection already has) or sets the chosen colour over it, as one undo step.
 * An empty selection is left alone.
 */
export function applyHighlight(editor: Editor, color: HighlightColor | null): void {
  if (editor.isDestroyed || !editor.isEditable) {
    return;
  }
  const { state } = editor;
  if (state.selection.empty) {
    return;
  }
  const type = state.schema.marks.highlight;
  const remove = color === null || selectionHighlighted(editor, color);
  const tr = state.tr;
  for (const { $from, $to } of state.selection.ranges) {
    tr.removeMark($from.pos, $to.pos, type);
    if (!remove) {
      tr.addMark($from.pos, $to.pos, type.create({ color }));
    }
  }
  dispatchOwnStep(editor, tr);
}
