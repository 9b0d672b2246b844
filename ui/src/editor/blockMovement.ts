// Moving top-level blocks: up and down by keyboard and toolbar, and anywhere
// by dragging the toolbar's handle onto the text.
import { Extension, type Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, Selection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { dispatchOwnStep } from "./undoStep";

/** The drag data type of a block drag; its value is the block's start position. */
export const blockDragType = "application/x-odl-block";

export interface TopBlock {
  pos: number;
  node: ProseMirrorNode;
  index: number;
}

/** The top-level block that holds the start of the selection, or null when that lies at the top level itself. */
export function currentTopBlock(editor: Editor): TopBlock | null {
  const { $from } = editor.state.selection;
  if ($from.depth < 1) {
    return null;
  }
  return { pos: $from.before(1), node: $from.node(1), index: $from.index(0) };
}

/** Moves the current top-level block one place up (−1) or down (+1). */
export function moveTopBlock(editor: Editor, direction: -1 | 1): void {
  if (editor.isDestroyed || !editor.isEditable) {
    return;
  }
  const block = currentTopBlock(editor);
  if (!block) {
    return;
  }
  const { doc } = editor.state;
  const neighbourIndex = block.index + direction;
  if (neighbourIndex < 0 || neighbourIndex >= doc.childCount) {
    return;
  }
  const neighbour = doc.child(neighbourIndex);
  const target = direction < 0 ? block.pos - neighbour.nodeSize : block.pos + neighbour.nodeSize;
  const tr = editor.state.tr.delete(block.pos, block.pos + block.node.nodeSize).insert(target, block.node);
  const cursor = Math.min(target + 1, tr.doc.content.size);
  tr.setSelection(Selection.near(tr.doc.resolve(cursor))).scrollIntoView();
  dispatchOwnStep(editor, tr);
  editor.view.focus();
}

/**
 * Moves the top-level block that starts at `source` to the top-level position
 * `target` (a position of the document before the move). Nothing happens when
 * the target lies on the block itself.
 */
export function moveBlockTo(editor: Editor, source: number, target: number): void {
  if (editor.isDestroyed || !editor.isEditable) {
    return;
  }
  const { doc } = editor.state;
  if (!Number.isInteger(source) || source < 0 || source > doc.content.size) {
    return;
  }
  const $source = doc.resolve(source);
  const node = $source.depth === 0 ? $source.nodeAfter : null;
  if (!node || (source <= target && target <= source + node.nodeSize)) {
    return;
  }
  const tr = editor.state.tr.delete(source, source + node.nodeSize);
  tr.insert(target > source ? target - node.nodeSize : target, node).scrollIntoView();
  dispatchOwnStep(editor, tr);
}

/** The start of the top-level block holding a position, or the position itself at the top level. */
export function topLevelStart(doc: ProseMirrorNode, pos: number): number {
  const $pos = doc.resolve(pos);
  return $pos.depth === 0 ? pos : $pos.before(1);
}

function dropBlock(editor: Editor, view: EditorView, event: DragEvent): boolean {
  const transfer = event.dataTransfer;
  if (!editor.isEditable || !transfer || !Array.from(transfer.types).includes(blockDragType)) {
    return false;
  }
  event.preventDefault();
  const source = Number(transfer.getData(blockDragType));
  const dropped = view.posAtCoords({ left: event.clientX, top: event.clientY });
  const { doc } = view.state;
  if (!Number.isInteger(source) || source < 0 || source > doc.content.size || !doc.nodeAt(source) || !dropped) {
    return true;
  }
  moveBlockTo(editor, source, topLevelStart(doc, dropped.pos));
  return true;
}

/** Starts a block drag from the toolbar's handle: the drag data names the current block. */
export function startBlockDrag(editor: Editor, event: DragEvent): void {
  const block = currentTopBlock(editor);
  if (!block || !event.dataTransfer) {
    return;
  }
  event.dataTransfer.setData(blockDragType, String(block.pos));
  event.dataTransfer.effectAllowed = "move";
}

export const BlockMovement = Extension.create({
  name: "blockMovement",

  addKeyboardShortcuts() {
    return {
      "Mod-Alt-ArrowUp": ({ editor }) => {
        moveTopBlock(editor, -1);
        return true;
      },
      "Mod-Alt-ArrowDown": ({ editor }) => {
        moveTopBlock(editor, 1);
        return true;
      },
    };
  },

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        key: new PluginKey("blockMovement"),
        props: {
          handleDOMEvents: {
            drop: (view, event) => dropBlock(editor, view, event),
          },
        },
      }),
    ];
  },
});
