// The editor's schema and behaviour: every extension, in the order of their
// plugins and key handling.
import type { AnyExtension } from "@tiptap/core";
import { TaskItem, TaskList } from "@tiptap/extension-list";
import { TableKit } from "@tiptap/extension-table";
import { Placeholder } from "@tiptap/extensions";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { uiTexts } from "../core/texts";
import { AttachmentNode, ImageNode } from "./attachments/attachmentNode";
import { ImageInteraction } from "./attachments/imageInteraction";
import { BlockMovement } from "./blockMovement";
import { Highlight } from "./highlight";
import { JournalStarterKit } from "./linkMark";
import { validateLink } from "./links";
import type { TaskLinkActionsSource } from "./taskLinks/taskLinkDecorations";
import { createTaskLinkMark } from "./taskLinks/taskLinkMark";
import type { ConfirmUnlink } from "./taskLinks/taskLinkProtection";
import { TimestampDivider } from "./timestampDivider";

/** The accessible name of a check-list item's checkbox. */
export function checklistItemLabel(item: ProseMirrorNode): string {
  const text = item.firstChild?.textContent ?? "";
  return `${uiTexts.checklistItem}: ${text === "" ? uiTexts.checklistEmptyItem : text}`;
}

export interface JournalExtensionOptions {
  placeholder: string;
  /** Asked when an edit would remove linked fragments; the edit waits for the answer. */
  confirmUnlink?: ConfirmUnlink;
  /** The diary's link actions of the moment: linked fragments are drawn with their tasks. */
  linkActions?: TaskLinkActionsSource;
}

const noLinkActions: TaskLinkActionsSource = () => undefined;

export function journalExtensions({ placeholder, confirmUnlink, linkActions }: JournalExtensionOptions): AnyExtension[] {
  return [
    TimestampDivider,
    ImageInteraction,
    createTaskLinkMark({ actions: linkActions ?? noLinkActions, confirm: confirmUnlink }),
    BlockMovement,
    JournalStarterKit.configure({
      heading: { levels: [1, 2, 3] },
      link: {
        openOnClick: false,
        autolink: false,
        linkOnPaste: true,
        defaultProtocol: "https",
        protocols: ["http", "https", "mailto"],
        HTMLAttributes: {
          target: "_blank",
          rel: "noopener noreferrer",
          tabindex: "0",
          title: uiTexts.openLink,
        },
        isAllowedUri: (url) => typeof url === "string" && validateLink(url).ok,
      },
    }),
    TaskList,
    Highlight,
    TaskItem.configure({
      nested: true,
      HTMLAttributes: { "data-type": "taskItem" },
      a11y: { checkboxLabel: checklistItemLabel },
    }),
    TableKit.configure({ table: { resizable: true } }),
    Placeholder.configure({ placeholder }),
    ImageNode,
    AttachmentNode,
  ];
}
