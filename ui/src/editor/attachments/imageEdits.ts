// Changes to a picture that its view and the drag extension make: a new
// width, a new source file, a new place. Each is one undo step of its own and
// does nothing on a destroyed or read-only editor.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import type { Attachment } from "../../core/records";
import { dispatchOwnStep } from "../undoStep";
import { attachmentAttrs } from "./attachment";
import { clampResizeWidth, imageLayoutOf, type ImageLayout } from "./imageLayout";

/** The width of the editable element in pixels. */
export function editorWidth(editor: Editor): number {
  return editor.view.dom.getBoundingClientRect().width;
}

function imageAt(editor: Editor, pos: number | undefined): ProseMirrorNode | null {
  if (editor.isDestroyed || !editor.isEditable || typeof pos !== "number") {
    return null;
  }
  const node = pos >= 0 && pos < editor.state.doc.content.size ? editor.state.doc.nodeAt(pos) : null;
  return node?.type.name === "image" ? node : null;
}

/**
 * Gives the picture at `pos` a new width (clamped to the resize limits); a
 * "block" picture becomes "left". The cursor goes to the paragraph after the
 * picture, which is added when another block follows.
 */
export function commitImageWidth(editor: Editor, pos: number | undefined, width: number): void {
  const node = imageAt(editor, pos);
  if (!node || typeof pos !== "number") {
    return;
  }
  const widthPercent = clampResizeWidth(width, editorWidth(editor));
  const layout = imageLayoutOf(node.attrs.layout) === "block" ? "left" : node.attrs.layout;
  if (widthPercent === node.attrs.widthPercent && layout === node.attrs.layout) {
    return;
  }
  const { schema } = editor.state;
  const tr = editor.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, widthPercent, layout });
  const after = pos + node.nodeSize;
  if (tr.doc.nodeAt(after)?.type !== schema.nodes.paragraph) {
    tr.insert(after, schema.nodes.paragraph.create());
  }
  tr.setSelection(TextSelection.create(tr.doc, after + 1));
  dispatchOwnStep(editor, tr);
}

/** Points the picture at `pos` to another stored file; width and layout stay. */
export function replaceImageSource(editor: Editor, pos: number | undefined, record: Attachment): void {
  const node = imageAt(editor, pos);
  if (!node || typeof pos !== "number") {
    return;
  }
  dispatchOwnStep(editor, editor.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...attachmentAttrs(record) }));
}

/** True when dropping the picture at `from` onto the top-level position `to` with `side` would change nothing. */
export function isIdleImageDrop(doc: ProseMirrorNode, from: number, to: number, side: ImageLayout): boolean {
  const node = doc.nodeAt(from);
  if (!node) {
    return true;
  }
  return (to === from || to === from + node.nodeSize) && imageLayoutOf(node.attrs.layout) === side;
}

/**
 * Moves the picture at `from` to the top-level position `to` (of the document
 * before the move) and floats it to `side`. A picture inside a list, quote or
 * table leaves it. A picture that ends up last gets an empty paragraph after it.
 */
export function moveImage(editor: Editor, from: number, to: number, side: "left" | "right"): boolean {
  const node = imageAt(editor, from);
  if (!node || isIdleImageDrop(editor.state.doc, from, to, side)) {
    return false;
  }
  const tr = editor.state.tr.delete(from, from + node.nodeSize);
  const target = tr.mapping.map(to, -1);
  tr.insert(target, node.type.create({ ...node.attrs, layout: side }, null, node.marks));
  if (target + node.nodeSize === tr.doc.content.size) {
    tr.insert(tr.doc.content.size, editor.state.schema.nodes.paragraph.create());
  }
  tr.setSelection(NodeSelection.create(tr.doc, target)).scrollIntoView();
  dispatchOwnStep(editor, tr);
  editor.view.focus();
  return true;
}
