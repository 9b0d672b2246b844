// Row, column and delete buttons shown while the cursor is in a table. They
// float above the table's top right corner, so that showing them moves no
// text.
import type { ChainedCommands, Editor } from "@tiptap/core";
import { uiTexts } from "../core/texts";

/** The top of the table holding the cursor, in pixels from the top of the editor's frame. */
function tableTop(editor: Editor): number | undefined {
  const { node } = editor.view.domAtPos(editor.state.selection.from);
  const element = node instanceof Element ? node : node.parentElement;
  const table = element?.closest(".tableWrapper") ?? element?.closest("table");
  const frame = editor.view.dom.closest(".editor-shell");
  if (!table || !frame) {
    return undefined;
  }
  return table.getBoundingClientRect().top - frame.getBoundingClientRect().top;
}

export function TableTools({ editor }: { editor: Editor }) {
  const button = (label: string, command: (chain: ChainedCommands) => ChainedCommands) => (
    <button
      type="button"
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => command(editor.chain().focus()).run()}
    >
      {label}
    </button>
  );
  return (
    <div className="table-tools" style={{ top: tableTop(editor) }}>
      {button(uiTexts.addRow, (chain) => chain.addRowAfter())}
      {button(uiTexts.addColumn, (chain) => chain.addColumnAfter())}
      {button(uiTexts.deleteTable, (chain) => chain.deleteTable())}
    </div>
  );
}
