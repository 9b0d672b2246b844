// Opening links in the text through a real editor.
import type { Editor } from "@tiptap/core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { doc, dropEditor, makeEditor, pressKey } from "./editorTestKit";
import { LinkOpening } from "./linkOpening";

let editor: Editor;
let opened: string[];

const linked = doc({
  type: "paragraph",
  content: [
    { type: "text", text: "см. " },
    { type: "text", text: "сайт", marks: [{ type: "link", attrs: { href: "https://example.com/" } }] },
  ],
});

beforeEach(() => {
  opened = [];
  editor = makeEditor(linked, true, {}, [LinkOpening.configure({ open: (href) => opened.push(href) })]);
  window.getSelection()?.removeAllRanges();
});

afterEach(() => {
  window.getSelection()?.removeAllRanges();
  dropEditor(editor);
});

const link = () => editor.view.dom.querySelector<HTMLAnchorElement>("a[href]")!;
const mouse = (type: string, target: Element, button = 0) => {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, button });
  target.dispatchEvent(event);
  return event.defaultPrevented;
};

describe("links in the text", () => {
  it("a click opens the link and is consumed; another button or a click beside it opens nothing", () => {
    expect(mouse("click", link())).toBe(true);
    expect(mouse("click", link(), 1)).toBe(false);
    expect(mouse("click", editor.view.dom.querySelector("p")!)).toBe(false);
    expect(opened).toEqual(["https://example.com/"]);
  });

  it("with text selected a press keeps the selection and a click opens nothing", () => {
    const range = document.createRange();
    range.selectNodeContents(editor.view.dom.querySelector("p")!);
    window.getSelection()?.addRange(range);
    expect(mouse("mousedown", link())).toBe(true);
    expect(mouse("click", link())).toBe(true);
    expect(opened).toEqual([]);
    expect(window.getSelection()?.isCollapsed).toBe(false);
  });

  it("Enter on the focused link opens it instead of splitting the block; Enter in the text splits it", () => {
    link().focus();
    expect(pressKey(editor, { key: "Enter" }, link())).toBe(true);
    expect(opened).toEqual(["https://example.com/"]);
    expect(editor.state.doc.childCount).toBe(1);
    link().blur();
    editor.view.dom.focus();
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    pressKey(editor, { key: "Enter" });
    expect(opened).toHaveLength(1);
    expect(editor.state.doc.childCount).toBe(2);
  });
});
