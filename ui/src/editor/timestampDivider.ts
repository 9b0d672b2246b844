// The timestamp divider: a block atom that carries one local calendar date and
// shows it between two rules.
import { Node, type Editor } from "@tiptap/core";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import { dottedDate, isIsoDate, todayIsoDate } from "./dates";
import { dispatchOwnStep } from "./undoStep";

export const timestampDividerName = "timestampDivider";

function dateOf(attrs: Record<string, unknown>): string {
  return typeof attrs.date === "string" ? attrs.date : "";
}

export const TimestampDivider = Node.create({
  name: timestampDividerName,
  group: "block",
  atom: true,
  selectable: true,
  draggable: true,

  addAttributes() {
    return {
      date: {
        default: null,
        rendered: false,
        parseHTML: (element: HTMLElement) => element.getAttribute("data-timestamp-date"),
      },
    };
  },

  parseHTML() {
    return [
      {
        tag: "div[data-timestamp-date]",
        getAttrs: (element: HTMLElement) => (isIsoDate(element.getAttribute("data-timestamp-date")) ? null : false),
      },
    ];
  },

  renderHTML({ node }) {
    const date = dateOf(node.attrs);
    return [
      "div",
      { "data-timestamp-date": date, class: "timestamp-divider", contenteditable: "false" },
      ["time", { datetime: date }, dottedDate(date)],
      ["span", { "aria-hidden": "true" }],
    ];
  },

  renderText({ node }) {
    return dottedDate(dateOf(node.attrs));
  },

  addKeyboardShortcuts() {
    return {
      // Backspace at the start of the block after a divider selects the divider
      // instead of joining across it.
      Backspace: ({ editor }) => {
        const { selection, doc } = editor.state;
        const { $from } = selection;
        if (!selection.empty || $from.depth !== 1 || !$from.parent.isTextblock || $from.parentOffset !== 0) {
          return false;
        }
        const blockStart = $from.before(1);
        const previous = doc.resolve(blockStart).nodeBefore;
        if (previous?.type.name !== timestampDividerName) {
          return false;
        }
        editor.view.dispatch(
          editor.state.tr.setSelection(NodeSelection.create(doc, blockStart - previous.nodeSize)),
        );
        return true;
      },
    };
  },
});

/**
 * Inserts a divider dated today after the top-level block that starts at the
 * position, with a new empty paragraph after it unless one follows already,
 * and puts the cursor into that paragraph.
 */
export function insertTimestampDivider(editor: Editor, position: number): void {
  if (editor.isDestroyed || !editor.isEditable) {
    return;
  }
  const { state } = editor;
  if (position < 0 || position > state.doc.content.size) {
    return;
  }
  const $position = state.doc.resolve(position);
  const block = $position.depth === 0 ? $position.nodeAfter : null;
  if (!block) {
    return;
  }
  const after = position + block.nodeSize;
  const divider = state.schema.nodes[timestampDividerName].create({ date: todayIsoDate() });
  const following = state.doc.nodeAt(after);
  const paragraphType = state.schema.nodes.paragraph;
  const tr = state.tr;
  if (following?.type === paragraphType && following.content.size === 0) {
    tr.insert(after, divider);
  } else {
    tr.insert(after, [divider, paragraphType.create()]);
  }
  const cursor = after + divider.nodeSize + 1;
  tr.setSelection(TextSelection.near(tr.doc.resolve(cursor))).scrollIntoView();
  dispatchOwnStep(editor, tr);
  editor.view.focus();
}
