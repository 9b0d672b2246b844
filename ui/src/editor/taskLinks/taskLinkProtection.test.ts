// The protection of linked fragments, as edits of a real editor meet it.
import type { Editor } from "@tiptap/core";
import type { Transaction } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import { dropEditor, makeEditor, twoLinks } from "../editorTestKit";
import { addTaskLinkTransaction, approveUnlink, removeTaskLinkTransaction } from "./taskLinkProtection";
import { collapseWhitespace, fragmentRanges, fragmentsInRange, stripTaskLinksFromSlice } from "./taskLinkRanges";

const content = twoLinks;

let editor: Editor | undefined;
let asked: { transaction: Transaction; count: number }[] = [];

function open(): Editor {
  asked = [];
  editor = makeEditor(content, true, { confirmUnlink: (transaction, count) => asked.push({ transaction, count }) });
  return editor;
}

afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
});

const ranges = (target: Editor) => Object.fromEntries(fragmentRanges(target.state.doc));
const settled = () => new Promise<void>((resolve) => queueMicrotask(resolve));

describe("the fragment ranges", () => {
  it("maps each fragment to its first and last marked node and finds those touching a range", () => {
    const target = open();
    expect(ranges(target)).toEqual({ f1: { from: 4, to: 10 }, f2: { from: 17, to: 23 } });
    expect(fragmentsInRange(target.state.doc, 1, 4)).toEqual([]);
    expect(fragmentsInRange(target.state.doc, 9, 18)).toEqual(["f1", "f2"]);
    expect(fragmentsInRange(target.state.doc, 10, 17)).toEqual([]);
  });

  it.each([
    ["  купить\n\t молоко\u0085 и\u00a0хлеб ", "купить молоко и хлеб"],
    ["\u0085слово\u2028\u3000", "слово"],
    [" \r\n\u0085 ", ""],
    ["уже чисто", "уже чисто"],
  ])("collapses the white space of %j", (text, collapsed) => {
    expect(collapseWhitespace(text)).toBe(collapsed);
  });

  it("never copies a link", () => {
    const target = open();
    const copied = stripTaskLinksFromSlice(target.state.doc.slice(2, 20));
    const marks: string[] = [];
    copied.content.descendants((node) => void marks.push(...node.marks.map((mark) => mark.type.name)));
    expect(marks).toEqual([]);
    expect([copied.openStart, copied.openEnd]).toEqual([1, 1]);
  });
});

describe("the transaction filter", () => {
  const cases: [string, (target: Editor) => void, number, Record<string, { from: number; to: number }>][] = [
    ["deleting one character inside a fragment", (t) => t.chain().setTextSelection({ from: 5, to: 6 }).deleteSelection().run(), 0, { f1: { from: 4, to: 9 }, f2: { from: 16, to: 22 } }],
    ["typing over the whole fragment", (t) => t.chain().setTextSelection({ from: 4, to: 10 }).insertContent("новое").run(), 1, {}],
    ["deleting a stretch around a fragment", (t) => t.chain().setTextSelection({ from: 2, to: 12 }).deleteSelection().run(), 1, {}],
    ["deleting across both fragments", (t) => t.chain().setTextSelection({ from: 3, to: 23 }).deleteSelection().run(), 2, {}],
    ["clearing every mark of linked text", (t) => t.chain().setTextSelection({ from: 1, to: 23 }).unsetAllMarks().run(), 0, { f1: { from: 4, to: 10 }, f2: { from: 17, to: 23 } }],
    ["removing the link mark itself", (t) => t.chain().setTextSelection({ from: 4, to: 10 }).unsetMark("taskLink").run(), 0, { f1: { from: 4, to: 10 }, f2: { from: 17, to: 23 } }],
    ["typing at a fragment's end", (t) => t.chain().setTextSelection(10).insertContent("!").run(), 0, { f1: { from: 4, to: 10 }, f2: { from: 18, to: 24 } }],
    ["typing inside a fragment", (t) => t.chain().setTextSelection(6).insertContent("ой").run(), 0, { f1: { from: 4, to: 12 }, f2: { from: 19, to: 25 } }],
    ["splitting the paragraph inside a fragment", (t) => t.chain().setTextSelection(6).splitBlock().run(), 0, { f1: { from: 4, to: 12 }, f2: { from: 19, to: 25 } }],
    ["splitting the paragraph at a fragment's end", (t) => t.chain().setTextSelection(10).splitBlock().insertContent("новый").run(), 0, { f1: { from: 4, to: 10 }, f2: { from: 24, to: 30 } }],
  ];
  it.each(cases)("%s", async (_, edit, refused, after) => {
    const target = open();
    const before = target.state.doc;
    edit(target);
    await settled();
    expect(asked.map((ask) => ask.count)).toEqual(refused === 0 ? [] : [refused]);
    if (refused > 0) {
      expect(target.state.doc).toBe(before);
    } else {
      expect(ranges(target)).toEqual(after);
    }
  });

  it("applies a confirmed removal, which undo brings back with its link", async () => {
    const target = open();
    target.chain().setTextSelection({ from: 4, to: 10 }).insertContent("новое").run();
    await settled();
    approveUnlink(target, asked[0].transaction);
    expect(target.state.doc.textContent).toBe("aa новое bbx SECOND");
    expect(Object.keys(ranges(target))).toEqual(["f2"]);
    target.commands.undo();
    expect(target.state.doc.textContent).toBe("aa LINKED bbx SECOND");
    expect(ranges(target).f1).toEqual({ from: 4, to: 10 });
  });

  it("drops a refused edit when the document moved on before the answer", async () => {
    const target = open();
    target.chain().setTextSelection({ from: 4, to: 10 }).deleteSelection().run();
    await settled();
    target.chain().setTextSelection(1).insertContent("z").run();
    const now = target.state.doc;
    approveUnlink(target, asked[0].transaction);
    expect(target.state.doc).toBe(now);
  });

  it("never lets undo bring back a cancelled link", async () => {
    const target = open();
    target.chain().setTextSelection({ from: 17, to: 23 }).deleteSelection().run();
    await settled();
    approveUnlink(target, asked[0].transaction);
    target.view.dispatch(removeTaskLinkTransaction(target, "f2"));
    target.commands.undo();
    expect(target.state.doc.textContent).toBe("aa LINKED bbx SECOND");
    expect(Object.keys(ranges(target))).toEqual(["f1"]);
  });

  it("adds a new fragment over the text nodes of each range without an undo step", () => {
    const target = open();
    target.view.dispatch(addTaskLinkTransaction(target, 1, 3, "f3", [{ from: 1, to: 3 }, { from: 11, to: 13 }]));
    expect(ranges(target)).toEqual({ f3: { from: 1, to: 13 }, f1: { from: 4, to: 10 }, f2: { from: 17, to: 23 } });
    expect(fragmentsInRange(target.state.doc, 3, 11)).toEqual(["f1"]);
    target.commands.undo();
    expect(ranges(target).f3).toEqual({ from: 1, to: 13 });
  });
});
