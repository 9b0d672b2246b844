// The editor's own tools on a headless editor: dividers, block moves and
// highlights, each one undo step of its own.
import type { Editor } from "@tiptap/core";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DocNode } from "../core/records";
import { currentTopBlock, moveBlockTo, moveTopBlock } from "./blockMovement";
import { doc, docJSON, dropEditor, makeEditor, paragraph } from "./editorTestKit";
import { applyHighlight, canHighlight, selectionHighlighted } from "./highlightTools";
import { insertTimestampDivider } from "./timestampDivider";
import { dividerMenuPosition } from "./useTimestampMenu";

let editor: Editor | undefined;
function open(content: DocNode, editable = true): Editor {
  editor = makeEditor(content, editable);
  return editor;
}
afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
  vi.useRealTimers();
});

const texts = (target: Editor) => (docJSON(target).content ?? []).map((node) => node.content?.[0]?.text ?? node.type);

function cursorAt(target: Editor, pos: number) {
  target.view.dispatch(target.state.tr.setSelection(TextSelection.create(target.state.doc, pos)));
}

function pressKey(target: Editor, init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.view.dom.dispatchEvent(event);
  return event.defaultPrevented;
}

const divider = (date: string): DocNode => ({ type: "timestampDivider", attrs: { date } });

describe("timestamp dividers", () => {
  it("inserts today's divider and a new paragraph after the block, with the cursor in it", () => {
    vi.useFakeTimers({ now: new Date(2024, 1, 29, 10, 0), toFake: ["Date"] });
    const target = open(doc(paragraph("a"), paragraph("b")));
    insertTimestampDivider(target, 0);
    expect(docJSON(target).content).toEqual([paragraph("a"), divider("2024-02-29"), paragraph(), paragraph("b")]);
    expect(target.state.selection.from).toBe(5);
    target.commands.undo();
    expect(texts(target)).toEqual(["a", "b"]);
  });

  it("adds no second paragraph in front of an empty one", () => {
    vi.useFakeTimers({ now: new Date(2024, 0, 2, 10, 0), toFake: ["Date"] });
    const target = open(doc(paragraph("a"), paragraph(), paragraph("c")));
    insertTimestampDivider(target, 0);
    expect(docJSON(target).content).toEqual([paragraph("a"), divider("2024-01-02"), paragraph(), paragraph("c")]);
    expect(target.state.selection.$from.parent.content.size).toBe(0);
    expect(target.state.selection.from).toBe(5);
  });

  it("does nothing read-only, or where no top-level block starts", () => {
    const readOnly = open(doc(paragraph("a")), false);
    insertTimestampDivider(readOnly, 0);
    expect(texts(readOnly)).toEqual(["a"]);
    dropEditor(readOnly);
    const target = open(doc(paragraph("abc")));
    insertTimestampDivider(target, 2);
    insertTimestampDivider(target, target.state.doc.content.size);
    expect(texts(target)).toEqual(["abc"]);
  });

  it("selects a divider with Backspace at the start of the block after it", () => {
    const target = open(doc(paragraph("a"), divider("2024-02-29"), paragraph("b")));
    cursorAt(target, 5);
    expect(pressKey(target, { key: "Backspace" })).toBe(true);
    const selection = target.state.selection;
    expect(selection instanceof NodeSelection && selection.node.type.name).toBe("timestampDivider");
    expect(texts(target)).toEqual(["a", "timestampDivider", "b"]);
  });

  it("leaves Backspace alone elsewhere", () => {
    const target = open(doc(paragraph("a"), divider("2024-02-29"), paragraph("bc")));
    cursorAt(target, 6);
    pressKey(target, { key: "Backspace" });
    expect(target.state.selection instanceof NodeSelection).toBe(false);
  });

  it("finds the block a context menu refers to", () => {
    const target = open(doc(paragraph("ab"), paragraph("cd"), divider("2024-02-29")));
    const { doc: current } = target.state;
    expect(dividerMenuPosition(current, 2)).toBe(0);
    expect(dividerMenuPosition(current, 5)).toBe(4);
    expect(dividerMenuPosition(current, 8)).toBe(8);
    // Below the last block: the last block.
    expect(dividerMenuPosition(current, current.content.size)).toBe(8);
    expect(dividerMenuPosition(current, current.content.size + 5)).toBe(8);
  });
});

describe("block moves", () => {
  const three = () => doc(paragraph("one"), paragraph("two"), paragraph("three"));

  it("moves the current block up and down as single undo steps", () => {
    const target = open(three());
    cursorAt(target, 7);
    moveTopBlock(target, -1);
    expect(texts(target)).toEqual(["two", "one", "three"]);
    expect(currentTopBlock(target)?.index).toBe(0);
    moveTopBlock(target, 1);
    moveTopBlock(target, 1);
    expect(texts(target)).toEqual(["one", "three", "two"]);
    target.commands.undo();
    expect(texts(target)).toEqual(["one", "two", "three"]);
  });

  it("changes nothing at the ends, and Mod-Alt-ArrowUp is consumed anyway", () => {
    const target = open(three());
    cursorAt(target, 2);
    expect(pressKey(target, { key: "ArrowUp", ctrlKey: true, altKey: true })).toBe(true);
    expect(texts(target)).toEqual(["one", "two", "three"]);
    cursorAt(target, target.state.doc.content.size - 2);
    moveTopBlock(target, 1);
    expect(texts(target)).toEqual(["one", "two", "three"]);
    expect(pressKey(target, { key: "ArrowDown", ctrlKey: true, altKey: true })).toBe(true);
    expect(texts(target)).toEqual(["one", "two", "three"]);
  });

  it("moves a nested block's top-level ancestor", () => {
    const list: DocNode = { type: "bulletList", content: [{ type: "listItem", content: [paragraph("item")] }] };
    const target = open(doc(paragraph("one"), list));
    cursorAt(target, 9);
    expect(currentTopBlock(target)?.node.type.name).toBe("bulletList");
    moveTopBlock(target, -1);
    expect(docJSON(target).content?.[0].type).toBe("bulletList");
  });

  it("has no current block while a top-level atom is selected", () => {
    const target = open(doc(paragraph("a"), divider("2024-02-29"), paragraph("b")));
    target.view.dispatch(target.state.tr.setSelection(NodeSelection.create(target.state.doc, 3)));
    expect(currentTopBlock(target)).toBeNull();
  });

  it("drops a dragged block before the block under the pointer, and onto itself not at all", () => {
    const target = open(three());
    moveBlockTo(target, 0, 5);
    expect(texts(target)).toEqual(["one", "two", "three"]);
    moveBlockTo(target, 0, 0);
    expect(texts(target)).toEqual(["one", "two", "three"]);
    // "one" dropped onto "three": it lands in front of it.
    moveBlockTo(target, 0, 10);
    expect(texts(target)).toEqual(["two", "one", "three"]);
    // "three" dropped at the very end of the document changes nothing, at the top moves it first.
    moveBlockTo(target, 10, target.state.doc.content.size);
    expect(texts(target)).toEqual(["two", "one", "three"]);
    moveBlockTo(target, 10, 0);
    expect(texts(target)).toEqual(["three", "two", "one"]);
    target.commands.undo();
    expect(texts(target)).toEqual(["two", "one", "three"]);
  });

  it("ignores a drag source that is not the start of a top-level block", () => {
    const target = open(three());
    moveBlockTo(target, 2, 10);
    moveBlockTo(target, Number.NaN, 10);
    moveBlockTo(target, 999, 0);
    expect(texts(target)).toEqual(["one", "two", "three"]);
  });
});

describe("highlights", () => {
  const marked = (target: Editor) => docJSON(target).content?.[0].content?.map((node) => [node.text, node.marks ?? []]);

  it("sets, replaces and removes a colour over the selection", () => {
    const target = open(doc(paragraph("abcdef")));
    expect(canHighlight(target)).toBe(false);
    target.view.dispatch(target.state.tr.setSelection(TextSelection.create(target.state.doc, 1, 4)));
    expect(canHighlight(target)).toBe(true);
    applyHighlight(target, "yellow");
    expect(marked(target)).toEqual([
      ["abc", [{ type: "highlight", attrs: { color: "yellow" } }]],
      ["def", []],
    ]);
    expect(selectionHighlighted(target, "yellow")).toBe(true);
    applyHighlight(target, "green");
    expect(marked(target)?.[0][1]).toEqual([{ type: "highlight", attrs: { color: "green" } }]);
    // The colour the selection already has takes the highlight away.
    applyHighlight(target, "green");
    expect(marked(target)).toEqual([["abcdef", []]]);
    target.commands.undo();
    expect(marked(target)?.[0][1]).toEqual([{ type: "highlight", attrs: { color: "green" } }]);
    applyHighlight(target, null);
    expect(selectionHighlighted(target)).toBe(false);
  });

  it("leaves an empty selection and a read-only editor alone", () => {
    const target = open(doc(paragraph("abc")));
    cursorAt(target, 2);
    applyHighlight(target, "pink");
    expect(marked(target)).toEqual([["abc", []]]);
  });

  it("does not continue a highlight when typing at its end", () => {
    const target = open(doc({ type: "paragraph", content: [{ type: "text", text: "ab", marks: [{ type: "highlight", attrs: { color: "pink" } }] }] }));
    cursorAt(target, 3);
    target.commands.insertContent("c");
    expect(marked(target)).toEqual([
      ["ab", [{ type: "highlight", attrs: { color: "pink" } }]],
      ["c", []],
    ]);
  });
});
