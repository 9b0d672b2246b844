// Row, column and delete buttons shown while the cursor is in a table.
import type { ChainedCommands, Editor } from "@tiptap/core";
import { uiTexts } from "../core/texts";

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
    <div className="table-tools">
      {button(uiTexts.addRow, (chain) => chain.addRowAfter())}
      {button(uiTexts.addColumn, (chain) => chain.addColumnAfter())}
      {button(uiTexts.deleteTable, (chain) => chain.deleteTable())}
    </div>
  );
}
