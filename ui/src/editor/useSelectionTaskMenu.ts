// The native context menu's item for selected diary text: "Создать задачу"
// makes a task of the selection, "Открыть задачу" opens the task the selection
// is linked to. A right click remembers the selection as a bookmark that
// follows later edits, so the item acts on the text the user chose.
import type { Editor, EditorEvents } from "@tiptap/core";
import type { Selection, SelectionBookmark } from "@tiptap/pm/state";
import { useEffect, useRef } from "react";
import { errorText } from "../core/request";
import { editorTexts } from "../core/texts";
import { registerContextMenuBridge, type ContextMenuItem } from "./contextMenuBridge";
import type { TaskLinkActions } from "./taskLinks/taskLink";
import { collapseWhitespace, fragmentsInRange } from "./taskLinks/taskLinkRanges";

export const selectionMenuOrder = 10;
/** The longest task title, in code points. */
export const maxTaskTitle = 300;

export interface SelectionFacts {
  /** The selection's text with white space collapsed: the new task's title. */
  title: string;
  /** The distinct fragments the selection touches. */
  links: string[];
}

/** The title and the linked fragments of a selection (every range of it, in document order). */
export function selectionFacts(selection: Selection): SelectionFacts {
  const doc = selection.$anchor.doc;
  const ranges = [...selection.ranges].sort((a, b) => a.$from.pos - b.$from.pos);
  const texts = ranges.map((range) => doc.textBetween(range.$from.pos, range.$to.pos, " ", " "));
  const links = new Set<string>();
  for (const range of ranges) {
    for (const id of fragmentsInRange(doc, range.$from.pos, range.$to.pos)) {
      links.add(id);
    }
  }
  return { title: collapseWhitespace(texts.join(" ")), links: [...links] };
}

function menuLabel(links: number): string {
  if (links >= 2) return editorTexts.manyLinks;
  return links === 1 ? editorTexts.openTask : editorTexts.createTask;
}

interface MenuTarget {
  token: string;
  bookmark: SelectionBookmark;
}

export function useSelectionTaskMenu(
  editor: Editor | null,
  actions: TaskLinkActions | undefined,
  onError: (text: string) => void,
): void {
  const latest = useRef({ actions, onError });
  latest.current = { actions, onError };
  const hasActions = actions !== undefined;

  useEffect(() => {
    if (!editor || !hasActions) {
      return;
    }
    let target: MenuTarget | null = null;

    const onContextMenu = (event: MouseEvent) => {
      target = null;
      if (
        editor.isDestroyed ||
        !editor.isEditable ||
        !(event.target instanceof Node) ||
        !editor.view.dom.contains(event.target) ||
        document.querySelector("dialog[open]") !== null
      ) {
        return;
      }
      target = { token: crypto.randomUUID(), bookmark: editor.state.selection.getBookmark() };
    };

    // The remembered selection follows every edit made after the right click.
    const onTransaction = ({ transaction, appendedTransactions }: EditorEvents["transaction"]) => {
      if (target === null) {
        return;
      }
      for (const applied of [transaction, ...appendedTransactions]) {
        target.bookmark = target.bookmark.map(applied.mapping);
      }
    };

    const bookmarked = (): { token: string; selection: Selection; facts: SelectionFacts } | null => {
      if (target === null || editor.isDestroyed || !editor.isEditable || latest.current.actions === undefined) {
        return null;
      }
      const selection = target.bookmark.resolve(editor.state.doc);
      if (selection.empty) {
        return null;
      }
      const facts = selectionFacts(selection);
      return facts.title === "" ? null : { token: target.token, selection, facts };
    };

    const prepare = (): ContextMenuItem | null => {
      const found = bookmarked();
      if (found === null) {
        return null;
      }
      const links = found.facts.links.length;
      return { token: found.token, label: menuLabel(links), enabled: links < 2 };
    };

    const run = (token: string) => {
      const found = bookmarked();
      const { actions: current, onError: report } = latest.current;
      if (found === null || found.token !== token || current === undefined) {
        return;
      }
      target = null;
      const { selection, facts } = found;
      if (facts.links.length >= 2) {
        return;
      }
      if (facts.links.length === 1) {
        current.open(facts.links[0]);
        return;
      }
      if ([...facts.title].length > maxTaskTitle) {
        report(editorTexts.titleTooLong);
        return;
      }
      editor.view.dispatch(editor.state.tr.setSelection(selection));
      current.create(editor, selection.from, selection.to).catch((failure: unknown) => latest.current.onError(errorText(failure)));
    };

    const unregister = registerContextMenuBridge({ prepare, run }, selectionMenuOrder);
    document.addEventListener("contextmenu", onContextMenu, true);
    editor.on("transaction", onTransaction);
    return () => {
      unregister();
      document.removeEventListener("contextmenu", onContextMenu, true);
      editor.off("transaction", onTransaction);
    };
  }, [editor, hasActions]);
}
