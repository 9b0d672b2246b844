// The block menu's keys through a real editor.
import { TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import { BlockMenuKeys } from "./blockMenuKeys";
import { doc, dropEditor, makeEditor, paragraph, pressKey } from "./editorTestKit";
import type { Editor } from "@tiptap/core";

let editor: Editor | undefined;
afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
});

function setUp(position: number, content = doc(paragraph("текст"), paragraph())) {
  const calls: string[] = [];
  editor = makeEditor(content, true, {}, [BlockMenuKeys.configure({ onSlash: () => calls.push("slash"), onEscape: () => calls.push("escape") })]);
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, position)));
  return calls;
}

describe("the block menu's keys", () => {
  // "текст" is 1..6, the empty paragraph's inside is 8.
  it.each([
    { where: "an empty paragraph", position: 8, key: { key: "/" }, calls: ["slash"] },
    { where: "the end of a text", position: 6, key: { key: "/" }, calls: [] },
    { where: "the start of a text", position: 1, key: { key: "/" }, calls: [] },
    { where: "an empty paragraph with Ctrl", position: 8, key: { key: "/", ctrlKey: true }, calls: [] },
    { where: "anywhere, Escape", position: 3, key: { key: "Escape" }, calls: ["escape"] },
  ])("$where: $key.key calls $calls and is not consumed", ({ position, key, calls }) => {
    const seen = setUp(position);
    expect(pressKey(editor!, key)).toBe(false);
    expect(seen).toEqual(calls);
  });

  it("a range selected over an empty paragraph opens nothing", () => {
    const seen = setUp(1);
    editor!.view.dispatch(editor!.state.tr.setSelection(TextSelection.create(editor!.state.doc, 1, 8)));
    pressKey(editor!, { key: "/" });
    expect(seen).toEqual([]);
  });
});
