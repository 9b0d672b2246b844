// Resizing, replacing and moving pictures in the document.
import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DocNode } from "../../core/records";
import { doc, docJSON, dropEditor, makeEditor, paragraph } from "../editorTestKit";
import { commitImageWidth, moveImage, replaceImageSource } from "./imageEdits";

let editor: Editor | undefined;
function open(content: DocNode, width = 640): Editor {
  editor = makeEditor(content);
  vi.spyOn(editor.view.dom, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, width, 400));
  return editor;
}
afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
});

const picture = (attrs: Record<string, unknown> = {}): DocNode => ({
  type: "image",
  attrs: {
    attachmentId: "0b6c1e2a-3d4f-4a5b-8c7d-9e0f1a2b3c4d",
    name: "p.png",
    size: 10,
    mime: "image/png",
    widthPercent: 100,
    layout: "block",
    ...attrs,
  },
});
const types = (target: Editor) => (docJSON(target).content ?? []).map((node) => node.type);
const imageAttrs = (target: Editor) => (docJSON(target).content ?? []).find((node) => node.type === "image")?.attrs;

describe("commitImageWidth", () => {
  it("stores the width, floats a block picture left and adds a paragraph after it", () => {
    const target = open(doc(paragraph("a"), picture(), { type: "horizontalRule" }, paragraph("z")));
    commitImageWidth(target, 3, 42.5);
    expect(imageAttrs(target)).toMatchObject({ widthPercent: 42.5, layout: "left" });
    expect(types(target)).toEqual(["paragraph", "image", "paragraph", "horizontalRule", "paragraph"]);
    expect(target.state.selection.from).toBe(5);
    target.commands.undo();
    expect(imageAttrs(target)).toMatchObject({ widthPercent: 100, layout: "block" });
    expect(types(target)).toEqual(["paragraph", "image", "horizontalRule", "paragraph"]);
  });

  it("clamps to the resize limits and keeps a right picture right", () => {
    const target = open(doc(picture({ layout: "right", widthPercent: 50 }), paragraph()));
    commitImageWidth(target, 0, 250);
    expect(imageAttrs(target)).toMatchObject({ widthPercent: 100, layout: "right" });
    // 32 px of 640 px.
    commitImageWidth(target, 0, 1);
    expect(imageAttrs(target)).toMatchObject({ widthPercent: 5, layout: "right" });
    expect(types(target)).toEqual(["image", "paragraph"]);
  });

  it("changes nothing when width and layout stay, the node is gone or the editor is read-only", () => {
    const target = open(doc(picture({ layout: "left", widthPercent: 60 }), paragraph("x")));
    const before = docJSON(target);
    commitImageWidth(target, 0, 60);
    commitImageWidth(target, 5, 30);
    commitImageWidth(target, undefined, 30);
    target.setEditable(false, false);
    commitImageWidth(target, 0, 30);
    expect(docJSON(target)).toEqual(before);
  });
});

describe("replaceImageSource", () => {
  it("points the picture to the new file and keeps width and layout", () => {
    const target = open(doc(picture({ widthPercent: 30, layout: "right" }), paragraph()));
    replaceImageSource(target, 0, { id: "1c7d2f3b-4e5a-4b6c-9d8e-0f1a2b3c4d5e", name: "new.jpg", mime: "image/jpeg", size: 77 });
    expect(imageAttrs(target)).toEqual({
      attachmentId: "1c7d2f3b-4e5a-4b6c-9d8e-0f1a2b3c4d5e",
      name: "new.jpg",
      size: 77,
      mime: "image/jpeg",
      widthPercent: 30,
      layout: "right",
    });
  });
});

describe("moveImage", () => {
  const three = () => doc(paragraph("one"), picture({ layout: "left" }), paragraph("two"), paragraph("three"));

  it("moves the picture before the target block with the side as its layout, as one undo step", () => {
    const target = open(three());
    // The picture (at 5) dropped in front of "three" (at 11), on the right.
    expect(moveImage(target, 5, 11, "right")).toBe(true);
    expect((docJSON(target).content ?? []).map((node) => node.content?.[0].text ?? node.attrs?.layout)).toEqual([
      "one",
      "two",
      "right",
      "three",
    ]);
    const selection = target.state.selection;
    expect(selection instanceof NodeSelection && selection.node.type.name).toBe("image");
    target.commands.undo();
    expect(docJSON(target)).toEqual(three());
  });

  it("changes nothing when dropped just before or after itself on its own side", () => {
    const target = open(three());
    expect(moveImage(target, 5, 5, "left")).toBe(false);
    expect(moveImage(target, 5, 6, "left")).toBe(false);
    expect(docJSON(target)).toEqual(three());
    // The same place on the other side changes only the layout.
    expect(moveImage(target, 5, 6, "right")).toBe(true);
    expect(types(target)).toEqual(["paragraph", "image", "paragraph", "paragraph"]);
    expect(imageAttrs(target)?.layout).toBe("right");
  });

  it("appends a picture dropped below the last block and adds a paragraph after it", () => {
    const target = open(three());
    moveImage(target, 5, target.state.doc.content.size, "left");
    expect(types(target)).toEqual(["paragraph", "paragraph", "paragraph", "image", "paragraph"]);
  });

  it("takes a picture out of a list to the top level", () => {
    const list: DocNode = { type: "bulletList", content: [{ type: "listItem", content: [paragraph("item"), picture()] }] };
    const target = open(doc(paragraph("one"), list, paragraph("end")));
    const pos = 13;
    expect(target.state.doc.nodeAt(pos)?.type.name).toBe("image");
    moveImage(target, pos, 0, "right");
    expect(types(target)).toEqual(["image", "paragraph", "bulletList", "paragraph"]);
    expect(JSON.stringify(docJSON(target).content?.[2])).not.toContain("image");
  });
});
