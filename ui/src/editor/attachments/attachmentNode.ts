// The two node types that carry attachments: `image` (a picture shown in the
// text) and `attachment` (a file card). Both are block atoms that refer to an
// attachment only by its id; neither is ever made from pasted HTML.
import { mergeAttributes, Node } from "@tiptap/core";
import { ReactNodeViewRenderer } from "@tiptap/react";
import { AttachmentNodeView } from "./AttachmentNodeView";

export type AttachmentNodeName = "image" | "attachment";

// The picture's resize handles are focusable sliders, not buttons (see
// AttachmentNodeView); their pointer and key events stay theirs, as a
// button's would, and never reach the editor.
const fromResizeHandle = (event: Event) =>
  event.target instanceof Element &&
  event.target.closest(".image-resize-handle") !== null &&
  !event.type.startsWith("drag") &&
  event.type !== "drop";

export function createAttachmentNode(name: AttachmentNodeName) {
  return Node.create({
    name,
    group: "block",
    atom: true,
    selectable: true,
    // Pictures are moved by the `imageInteraction` extension, not by the browser.
    draggable: name === "attachment",

    addAttributes() {
      const common = {
        attachmentId: { default: "" },
        name: { default: "" },
        size: { default: 0 },
        mime: { default: "" },
      };
      return name === "image" ? { ...common, widthPercent: { default: 100 }, layout: { default: "block" } } : common;
    },

    parseHTML() {
      return [];
    },

    renderHTML({ HTMLAttributes }) {
      return ["div", mergeAttributes({ "data-attachment": name }, HTMLAttributes)];
    },

    addNodeView() {
      const render = ReactNodeViewRenderer(AttachmentNodeView);
      return (props) => {
        const view = render(props);
        const stopEvent = view.stopEvent?.bind(view);
        view.stopEvent = (event: Event) => fromResizeHandle(event) || (stopEvent?.(event) ?? false);
        return view;
      };
    },
  });
}

export const ImageNode = createAttachmentNode("image");
export const AttachmentNode = createAttachmentNode("attachment");
