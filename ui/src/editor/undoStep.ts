// Changes made by a tool (a moved block, a divider, a resized picture ...)
// form one undo step of their own: the history group is closed before and
// after them.
import type { Editor } from "@tiptap/core";
import { closeHistory } from "@tiptap/pm/history";
import type { Transaction } from "@tiptap/pm/state";

/** Dispatches a transaction built on the editor's current state as a separate undo step. */
export function dispatchOwnStep(editor: Editor, tr: Transaction): void {
  const { view } = editor;
  view.dispatch(closeHistory(tr));
  view.dispatch(closeHistory(view.state.tr));
}
