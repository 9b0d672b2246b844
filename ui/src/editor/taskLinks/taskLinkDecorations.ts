// The linked fragments as the diary shows them: every linked text node names
// its fragment, and a fragment whose task is known ends in a small button that
// opens the task. Nothing is drawn while the editor has no link actions.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { editorTexts } from "../../core/texts";
import type { LinkedFragment, TaskLinkActions } from "./taskLink";
import { linkedNodes } from "./taskLinkRanges";

export type TaskLinkActionsSource = () => TaskLinkActions | undefined;

/** The icon after a linked fragment: its press keeps the selection, its click opens the task. */
function linkIcon(link: LinkedFragment, open: (fragmentId: string) => void): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "task-link-icon";
  button.dataset.fragment = link.fragmentId;
  button.textContent = link.completed ? "✓" : "▣";
  button.title = `${link.title} · ${link.status}`;
  button.setAttribute("aria-label", `${editorTexts.openTask}: ${link.title}`);
  button.addEventListener("mousedown", (event) => event.preventDefault());
  button.addEventListener("click", (event) => {
    event.preventDefault();
    event.stopPropagation();
    open(link.fragmentId);
  });
  return button;
}

/** The decorations of a document for the given links; `open` is asked at click time. */
export function taskLinkDecorations(
  doc: ProseMirrorNode,
  links: readonly LinkedFragment[],
  open: (fragmentId: string) => void,
): DecorationSet {
  const { texts, ranges } = linkedNodes(doc);
  if (texts.length === 0) {
    return DecorationSet.empty;
  }
  const decorations = texts.map(({ id, from, to }) => Decoration.inline(from, to, { "data-task-fragment": id }));
  const byId = new Map<string, LinkedFragment>();
  for (const link of links) {
    if (!byId.has(link.fragmentId)) {
      byId.set(link.fragmentId, link);
    }
  }
  for (const [id, range] of ranges) {
    const link = byId.get(id);
    if (link === undefined) {
      continue;
    }
    decorations.push(
      Decoration.widget(range.to, () => linkIcon(link, open), {
        side: -1,
        marks: [],
        // The drawn icon is kept while none of what it shows changes.
        key: JSON.stringify([id, link.title, link.status, link.completed]),
        stopEvent: () => true,
      }),
    );
  }
  return DecorationSet.create(doc, decorations);
}

interface DrawnLinks {
  links: readonly LinkedFragment[] | undefined;
  decorations: DecorationSet;
}

export const taskLinkDecorationsKey = new PluginKey<DrawnLinks>("taskLinkDecorations");

/**
 * Draws the decorations of the current links. They are rebuilt when the
 * document changes or when a transaction finds a different links list (the
 * editor dispatches an empty one when its links change).
 */
export function taskLinkDecorationPlugin(actions: TaskLinkActionsSource): Plugin<DrawnLinks> {
  const open = (fragmentId: string) => actions()?.open(fragmentId);
  const draw = (doc: ProseMirrorNode): DrawnLinks => {
    const links = actions()?.links;
    return { links, decorations: links === undefined ? DecorationSet.empty : taskLinkDecorations(doc, links, open) };
  };
  return new Plugin<DrawnLinks>({
    key: taskLinkDecorationsKey,
    state: {
      init: (_, state) => draw(state.doc),
      apply: (tr, drawn, _old, state) => (tr.docChanged || actions()?.links !== drawn.links ? draw(state.doc) : drawn),
    },
    props: {
      decorations: (state) => taskLinkDecorationsKey.getState(state)?.decorations,
    },
  });
}
