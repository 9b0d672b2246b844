// Links that come in by paste, drop or command always end up in a form the
// back end stores, so that an entry never becomes unsaveable.
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import type { DocNode } from "../core/records";
import { applyLinkForm } from "./EditorToolbar";
import { doc, docJSON, dropEditor, makeEditor, paragraph } from "./editorTestKit";

let editor: Editor | undefined;
afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
});

function linksOf(json: DocNode): [string, unknown][] {
  const found: [string, unknown][] = [];
  const walk = (node: DocNode) => {
    for (const mark of node.marks ?? []) {
      if (mark.type === "link") found.push([node.text ?? "", mark.attrs?.href]);
    }
    node.content?.forEach(walk);
  };
  walk(json);
  return found;
}

function selectText(target: Editor, from: number, to: number) {
  target.view.dispatch(target.state.tr.setSelection(TextSelection.create(target.state.doc, from, to)));
}

describe("pasted links", () => {
  it.each([
    ['<a href="https://example.com/a">a</a>', [["a", "https://example.com/a"]]],
    ['<a href="HTTPS://Example.COM/a">a</a>', [["a", "https://example.com/a"]]],
    ['<a href=" https://example.com/b ">b</a>', [["b", "https://example.com/b"]]],
    ['<a href="ftp://example.com/">f</a>', []],
    ['<a href="tel:+7123">t</a>', []],
    ['<a href="/relative">r</a>', []],
    ['<a href="javascript:alert(1)">j</a>', []],
    ['<a href="mailto:">m</a>', []],
  ])("%s keeps the links %j", (html, links) => {
    editor = makeEditor(doc(paragraph()));
    editor.view.pasteHTML(`<p>x ${html} y</p>`);
    const json = docJSON(editor);
    expect(linksOf(json)).toEqual(links);
    // The text stays, whatever happened to the link.
    expect(editor.getText()).toContain(html.replace(/<[^>]+>/g, ""));
  });

  it("links an address pasted in plain text with a target the back end stores", () => {
    editor = makeEditor(doc(paragraph()));
    editor.view.pasteText("see https://example.com/x and HTTP://EXAMPLE.ORG today");
    expect(linksOf(docJSON(editor))).toEqual([
      ["https://example.com/x", "https://example.com/x"],
      ["HTTP://EXAMPLE.ORG", "http://example.org/"],
    ]);
  });

  it.each([
    ["https://example.com/new", "https://example.com/new"],
    ["HTTPS://EXAMPLE.COM", "https://example.com/"],
    ["ftp://example.com/file", undefined],
  ])("pasting %s over selected text links it as %s", (pasted, href) => {
    editor = makeEditor(doc(paragraph("word here")));
    selectText(editor, 1, 5);
    editor.view.pasteText(pasted);
    const links = linksOf(docJSON(editor));
    expect(links).toEqual(href === undefined ? [] : [["word", href]]);
  });

  it("leaves stored links outside the change alone", () => {
    const stored = doc({
      type: "paragraph",
      content: [
        { type: "text", text: "old", marks: [{ type: "link", attrs: { href: "https://a b.example" } }] },
        { type: "text", text: " tail" },
      ],
    });
    editor = makeEditor(stored);
    editor.commands.insertContentAt(editor.state.doc.content.size - 1, "!");
    expect(linksOf(docJSON(editor))).toEqual([["old", "https://a b.example"]]);
  });

  it("normalises a refused target set by a command, as one change with it", () => {
    editor = makeEditor(doc(paragraph("abc")));
    selectText(editor, 1, 4);
    editor.chain().setMark("link", { href: "HTTP://X.EXAMPLE" }).run();
    expect(linksOf(docJSON(editor))).toEqual([["abc", "http://x.example/"]]);
    editor.commands.undo();
    expect(linksOf(docJSON(editor))).toEqual([]);
  });
});

describe("the link form", () => {
  it("stores the trimmed, serialised address over the whole link at the cursor", () => {
    editor = makeEditor(
      doc({
        type: "paragraph",
        content: [
          { type: "text", text: "a " },
          { type: "text", text: "link", marks: [{ type: "link", attrs: { href: "https://old.example/" } }] },
          { type: "text", text: " b" },
        ],
      }),
    );
    selectText(editor, 5, 5);
    expect(applyLinkForm(editor, "  https://New.example/a b  ")).toBe(true);
    expect(linksOf(docJSON(editor))).toEqual([["link", "https://new.example/a%20b"]]);
  });

  it.each(["", "example.com", "ftp://example.com", "mailto:"])("refuses %j and changes nothing", (text) => {
    editor = makeEditor(doc(paragraph("abc")));
    selectText(editor, 1, 4);
    const before = docJSON(editor);
    expect(applyLinkForm(editor, text)).toBe(false);
    expect(docJSON(editor)).toEqual(before);
  });
});
