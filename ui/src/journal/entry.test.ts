import { describe, expect, it } from "vitest";
import type { DocNode } from "../core/records";
import { hasDocumentContent, wordCount } from "./entry";

const text = (value: string): DocNode => ({ type: "text", text: value });
const paragraph = (...content: DocNode[]): DocNode => ({ type: "paragraph", content });
const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });

describe("hasDocumentContent", () => {
  it.each([
    ["the empty document", doc(paragraph()), false],
    ["white space only, also outside ASCII", doc(paragraph(text(" \t\u00a0\u3000")), paragraph(text("\n"))), false],
    ["a word deep in a list", doc({ type: "bulletList", content: [{ type: "listItem", content: [paragraph(text("да"))] }] }), true],
    ["an image", doc({ type: "image", attrs: { attachmentId: "x" } }), true],
    ["an attachment", doc({ type: "attachment" }), true],
    ["an empty table", doc({ type: "table", content: [] }), true],
    ["a rule", doc({ type: "horizontalRule" }), true],
    ["a divider", doc({ type: "timestampDivider", attrs: { date: "2024-05-01" } }), true],
    ["an empty heading and code block", doc({ type: "heading", attrs: { level: 1 } }, { type: "codeBlock" }), false],
  ])("%s: %s", (_name, node, expected) => {
    expect(hasDocumentContent(node)).toBe(expected);
  });
});

describe("wordCount", () => {
  it.each([
    ["nothing", doc(paragraph()), 0],
    ["runs of white space of every kind", doc(paragraph(text("  раз\u00a0два\u2003\u2003три\nчетыре  "))), 4],
    // Each text node counts by itself: marks split a word into two nodes.
    ["a word split by a mark", doc(paragraph(text("полу"), { type: "text", text: "жирный", marks: [{ type: "bold" }] })), 2],
    ["text across blocks and depth", doc(paragraph(text("один два")), { type: "blockquote", content: [paragraph(text("три"))] }), 3],
    ["punctuation alone is a word", doc(paragraph(text("— да — нет"))), 4],
  ])("%s: %d", (_name, node, expected) => {
    expect(wordCount(node)).toBe(expected);
  });
});
