// What the toolbar shows, as the selector takes it from a real editor.
import { TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import type { DocNode } from "../core/records";
import { doc, dropEditor, makeEditor, paragraph, plain } from "./editorTestKit";
import { selectToolbarState, type ToolbarState } from "./toolbarState";
import type { Editor } from "@tiptap/core";

let editor: Editor | undefined;
afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
});

const off: ToolbarState = { bold: false, italic: false, strike: false, taskList: false, table: false, highlighted: false, canHighlight: false, colours: [false, false, false, false] };
const cell = (text: string): DocNode => ({ type: "tableCell", content: [paragraph(text)] });

describe("the toolbar's state", () => {
  it.each([
    { what: "plain text", content: doc(paragraph("текст")), from: 2, to: 2, state: off },
    { what: "bold text", content: doc({ type: "paragraph", content: [{ ...plain("жирный"), marks: [{ type: "bold" }] }] }), from: 3, to: 3, state: { ...off, bold: true } },
    { what: "a range of plain text", content: doc(paragraph("текст")), from: 1, to: 4, state: { ...off, canHighlight: true } },
    {
      what: "highlighted text",
      content: doc({ type: "paragraph", content: [{ ...plain("маркер"), marks: [{ type: "highlight", attrs: { color: "yellow" } }] }] }),
      from: 1,
      to: 6,
      state: { ...off, canHighlight: true, highlighted: true, colours: [false, true, false, false] },
    },
    {
      what: "a check list",
      content: doc({ type: "taskList", content: [{ type: "taskItem", attrs: { checked: false }, content: [paragraph("пункт")] }] }),
      from: 4,
      to: 4,
      state: { ...off, taskList: true },
    },
    { what: "a table", content: doc({ type: "table", content: [{ type: "tableRow", content: [cell("a"), cell("b")] }] }), from: 4, to: 4, state: { ...off, table: true } },
  ])("$what", ({ content, from, to, state }) => {
    editor = makeEditor(content);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));
    expect(selectToolbarState(editor)).toEqual(state);
  });
});
