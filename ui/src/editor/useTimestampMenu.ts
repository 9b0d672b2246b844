// The divider's item in the native context menu: a right click (or the menu
// key) on the editor remembers the top-level block it was made on, and the
// item inserts a divider after that block.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { useEffect } from "react";
import { editorTexts } from "../core/texts";
import { topLevelStart } from "./blockMovement";
import { registerContextMenuBridge, type ContextMenuItem } from "./contextMenuBridge";
import { insertTimestampDivider } from "./timestampDivider";

export const timestampMenuOrder = 20;

interface MenuTarget {
  token: string;
  position: number;
  doc: ProseMirrorNode;
}

/**
 * True when a menu item for this editor makes sense now: it is editable,
 * rendered, not inside a hidden element, and not covered by a modal dialog
 * (inside a dialog it must be the topmost open one).
 */
export function isEditorUsable(editor: Editor): boolean {
  if (editor.isDestroyed || !editor.isEditable) {
    return false;
  }
  const dom = editor.view.dom;
  if (dom.getClientRects().length === 0 || dom.closest("[hidden]")) {
    return false;
  }
  const open = document.querySelectorAll("dialog[open]");
  const topmost = open.length > 0 ? open[open.length - 1] : null;
  return dom.closest("dialog") === topmost;
}

/** The top-level position a context menu made at `pos` refers to, or null when no block starts there. */
export function dividerMenuPosition(doc: ProseMirrorNode, pos: number): number | null {
  let start = topLevelStart(doc, Math.max(0, Math.min(pos, doc.content.size)));
  if (!doc.resolve(start).nodeAfter && start > 0 && doc.lastChild) {
    start = doc.content.size - doc.lastChild.nodeSize;
  }
  return doc.resolve(start).nodeAfter ? start : null;
}

export function useTimestampMenu(editor: Editor | null, active: boolean): void {
  useEffect(() => {
    if (!editor || !active) {
      return;
    }
    let target: MenuTarget | null = null;
    let fromKeyboard = false;

    const onKeyDown = (event: KeyboardEvent) => {
      fromKeyboard = event.key === "ContextMenu" || (event.shiftKey && event.key === "F10");
    };

    const onContextMenu = (event: MouseEvent) => {
      const previous = target;
      target = null;
      if (editor.isDestroyed || !isEditorUsable(editor) || !(event.target instanceof Node) || !editor.view.dom.contains(event.target)) {
        fromKeyboard = false;
        return;
      }
      const { selection, doc } = editor.state;
      let pos = selection.empty ? selection.from : Math.max(selection.from, selection.to - 1);
      if (!fromKeyboard && Number.isFinite(event.clientX) && Number.isFinite(event.clientY)) {
        const under = editor.view.posAtCoords({ left: event.clientX, top: event.clientY });
        if (under && !(selection.from <= under.pos && under.pos <= selection.to)) {
          pos = under.pos;
        }
      }
      fromKeyboard = false;
      const position = dividerMenuPosition(doc, pos);
      if (position === null) {
        return;
      }
      const token =
        previous && previous.position === position && previous.doc === doc ? previous.token : crypto.randomUUID();
      target = { token, position, doc };
    };

    const prepare = (): ContextMenuItem | null => {
      if (!target || !isEditorUsable(editor) || editor.state.doc !== target.doc) {
        return null;
      }
      return { token: target.token, label: editorTexts.timestamp, enabled: true, appendWithoutSelectAll: true };
    };

    const unregister = registerContextMenuBridge(
      {
        prepare,
        run(token) {
          if (!target || token !== target.token || !prepare()) {
            return;
          }
          const { position } = target;
          target = null;
          insertTimestampDivider(editor, position);
        },
      },
      timestampMenuOrder,
    );
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("contextmenu", onContextMenu, true);
    return () => {
      unregister();
      document.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener("contextmenu", onContextMenu, true);
    };
  }, [editor, active]);
}
