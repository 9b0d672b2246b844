// Dragging a picture with the pointer, on a headless editor whose layout is
// given by hand: three text blocks and a picture in a column 600 px wide.
import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { EditorContent } from "@tiptap/react";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocNode } from "../../core/records";
import { fire, flush, render, type Rendered } from "../../testing/render";
import { doc, docJSON, dropEditor, makeEditor, paragraph } from "../editorTestKit";
import { imageInteractionKey } from "./imageInteraction";

let editor: Editor;
let frames: FrameRequestCallback[];
let picture: HTMLImageElement;
let mounted: Rendered;

const image: DocNode = {
  type: "image",
  attrs: { attachmentId: "0b6c1e2a-3d4f-4a5b-8c7d-9e0f1a2b3c4d", name: "p.png", size: 1, mime: "image/png", widthPercent: 40, layout: "left" },
};

function rect(top: number, height: number, left = 0, width = 600): DOMRect {
  return new DOMRect(left, top, width, height);
}

beforeEach(async () => {
  frames = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => {});
  editor = makeEditor(doc(paragraph("one"), image, paragraph("two"), paragraph("three")));
  // The picture's view is a React node view: it needs the editor on the page.
  mounted = await render(EditorContent, { editor });
  await flush();
  const { view } = editor;
  vi.spyOn(view.dom, "getBoundingClientRect").mockReturnValue(rect(0, 400));
  vi.spyOn(view.dom, "getClientRects").mockReturnValue([rect(0, 400)] as unknown as DOMRectList);
  // Block geometry: "one" 0–40, the picture 40–100, "two" 100–140, "three" 140–180.
  const tops = [0, 40, 100, 140];
  const heights = [40, 60, 40, 40];
  view.state.doc.forEach((_node, offset, index) => {
    const element = view.nodeDOM(offset) as HTMLElement;
    vi.spyOn(element, "getBoundingClientRect").mockReturnValue(rect(tops[index], heights[index]));
  });
  // Outside the application the picture does not load; stand in for it.
  picture = document.createElement("img");
  (view.nodeDOM(5) as HTMLElement).querySelector("figure")?.append(picture);
  document.elementFromPoint = () => view.dom;
});

afterEach(async () => {
  await mounted.unmount();
  dropEditor(editor);
});

async function pointer(type: string, x: number, y: number, target: EventTarget = window): Promise<PointerEvent> {
  const event = new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, pointerId: 7 });
  await fire(target, event);
  return event;
}

async function runFrames(time = 16) {
  const due = frames;
  frames = [];
  await act(async () => due.forEach((callback) => callback(time)));
}

const layout = () =>
  (docJSON(editor).content ?? []).map((node) =>
    node.type === "image" ? `image:${String(node.attrs?.layout)}` : (node.content?.[0].text ?? node.type),
  );

describe("dragging a picture", () => {
  it("selects the picture on press and moves it before the block under the pointer, to the side of the pointer", async () => {
    await pointer("pointerdown", 100, 60, picture);
    const selection = editor.state.selection;
    expect(selection instanceof NodeSelection && selection.from).toBe(5);
    await pointer("pointermove", 500, 150);
    await runFrames();
    const preview = imageInteractionKey.getState(editor.state);
    expect(preview).toMatchObject({ from: 5, to: 11, side: "right" });
    expect(preview?.dom.classList.contains("image-preview")).toBe(true);
    expect(preview?.dom.dataset.imageLayout).toBe("right");
    expect(editor.view.dom.querySelector(".image-drag-source")).not.toBeNull();

    const up = await pointer("pointerup", 500, 150);
    expect(up.defaultPrevented).toBe(true);
    expect(layout()).toEqual(["one", "two", "image:right", "three"]);
    expect(imageInteractionKey.getState(editor.state)).toBeNull();
    // The click that follows the drop is swallowed.
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    editor.view.dom.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    await act(async () => {
      editor.commands.undo();
    });
    expect(layout()).toEqual(["one", "image:left", "two", "three"]);
  });

  it("treats a press that moves less than 6 px as a click", async () => {
    await pointer("pointerdown", 100, 60, picture);
    await pointer("pointermove", 103, 63);
    expect(frames).toEqual([]);
    await pointer("pointerup", 103, 63);
    expect(layout()).toEqual(["one", "image:left", "two", "three"]);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    picture.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(false);
  });

  it("changes nothing when dropped next to itself on its own side, and only the side on the other", async () => {
    await pointer("pointerdown", 100, 60, picture);
    await pointer("pointermove", 100, 110);
    await pointer("pointerup", 100, 110);
    expect(layout()).toEqual(["one", "image:left", "two", "three"]);
    await pointer("pointerdown", 100, 60, picture);
    await pointer("pointermove", 500, 110);
    await pointer("pointerup", 500, 110);
    expect(layout()).toEqual(["one", "image:right", "two", "three"]);
  });

  it("appends a picture dropped below the last block, with an empty paragraph after it", async () => {
    await pointer("pointerdown", 100, 60, picture);
    await pointer("pointermove", 100, 300);
    await pointer("pointerup", 100, 300);
    expect(layout()).toEqual(["one", "two", "three", "image:left", "paragraph"]);
  });

  it("cancels on Escape, which it consumes, and on a change of the document", async () => {
    await pointer("pointerdown", 100, 60, picture);
    await pointer("pointermove", 500, 150);
    await runFrames();
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    await fire(window, escape);
    expect(escape.defaultPrevented).toBe(true);
    expect(imageInteractionKey.getState(editor.state)).toBeNull();
    await pointer("pointerup", 500, 150);
    expect(layout()).toEqual(["one", "image:left", "two", "three"]);

    await pointer("pointerdown", 100, 60, picture);
    await pointer("pointermove", 500, 150);
    await act(async () => {
      editor.commands.insertContentAt(1, "x");
    });
    await pointer("pointerup", 500, 150);
    expect(layout()).toEqual(["xone", "image:left", "two", "three"]);
  });

  it("drops nothing outside the editor", async () => {
    await pointer("pointerdown", 100, 60, picture);
    await pointer("pointermove", 700, 150);
    await runFrames();
    expect(imageInteractionKey.getState(editor.state)).toBeNull();
    await pointer("pointerup", 700, 150);
    expect(layout()).toEqual(["one", "image:left", "two", "three"]);
  });

  it("does not start on a read-only editor", async () => {
    await act(async () => editor.setEditable(false, false));
    const down = await pointer("pointerdown", 100, 60, picture);
    expect(down.defaultPrevented).toBe(false);
    await pointer("pointermove", 500, 150);
    await pointer("pointerup", 500, 150);
    expect(layout()).toEqual(["one", "image:left", "two", "three"]);
  });
});
