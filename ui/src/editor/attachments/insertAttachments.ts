// Putting attachments into the text: a file chosen in the back end's open
// dialog, and pictures imported from the clipboard.
import type { Editor } from "@tiptap/core";
import { Fragment, Slice } from "@tiptap/pm/model";
import type { SelectionBookmark, Transaction } from "@tiptap/pm/state";
import type { Attachment } from "../../core/records";
import { errorText, sendRequest } from "../../core/request";
import { dispatchOwnStep } from "../undoStep";
import { attachmentAttrs, isImageMime } from "./attachment";
import { importPastedImage, type ImageCodec } from "./imageImport";

/** A new picture is kept in view this long while it loads and takes its height. */
export const revealMs = 3000;

/**
 * Keeps a newly inserted block in view: its picture loads after the
 * insertion, so the block grows after the view scrolled to it. Until
 * `revealMs` have passed, each growth scrolls it into view again.
 */
function revealInserted(editor: Editor, position: number): void {
  const element = editor.view.nodeDOM(position);
  if (!(element instanceof HTMLElement) || typeof ResizeObserver !== "function") return;
  const reveal = () => element.scrollIntoView({ block: "nearest" });
  const observer = new ResizeObserver(reveal);
  observer.observe(element);
  window.setTimeout(() => observer.disconnect(), revealMs);
}

function isAlive(editor: Editor): boolean {
  return !editor.isDestroyed && editor.isEditable;
}

/**
 * Adds a file through the back end's open dialog: a picture becomes an
 * `image`, anything else an `attachment` card, at the selection.
 */
export async function addFileFromDialog(editor: Editor, onError: (text: string) => void): Promise<void> {
  let answer: Attachment | null;
  try {
    answer = await sendRequest("addAttachment");
  } catch (failure) {
    onError(errorText(failure));
    return;
  }
  if (!answer || !isAlive(editor)) {
    return;
  }
  editor
    .chain()
    .focus()
    .insertContent({ type: isImageMime(answer.mime) ? "image" : "attachment", attrs: attachmentAttrs(answer) })
    .run();
  revealAttachment(editor, answer.id);
}

/** Keeps the block of the attachment `id` in view while it loads (see `revealInserted`). */
function revealAttachment(editor: Editor, id: string): void {
  let found = -1;
  editor.state.doc.descendants((node, position) => {
    if (node.attrs.attachmentId === id && (node.type.name === "image" || node.type.name === "attachment")) found = position;
    return found < 0;
  });
  if (found >= 0) revealInserted(editor, found);
}

export interface ImportHooks {
  onError: (text: string) => void;
  /** Called once with the import's promise as it starts; it settles when the import has ended. */
  onImport: (running: Promise<void>) => void;
  /** The number of running imports changed by +1 or −1. */
  onCount: (change: 1 | -1) => void;
  codec?: ImageCodec;
}

/**
 * Imports pictures from the clipboard one after another and inserts them, as
 * one undo step, where the selection was when the import began. One failure
 * ends the import and nothing is inserted.
 */
export function importImages(editor: Editor, files: Promise<readonly Blob[]>, hooks: ImportHooks): Promise<void> {
  let bookmark: SelectionBookmark = editor.state.selection.getBookmark();
  const follow = ({ transaction }: { transaction: Transaction }) => {
    bookmark = bookmark.map(transaction.mapping);
  };
  editor.on("transaction", follow);
  hooks.onCount(1);

  const run = async () => {
    const records: Attachment[] = [];
    try {
      for (const file of await files) {
        if (editor.isDestroyed) {
          return;
        }
        records.push(await importPastedImage(file, () => isAlive(editor), hooks.codec));
      }
    } catch (failure) {
      if (!editor.isDestroyed) {
        hooks.onError(errorText(failure));
      }
      return;
    }
    if (records.length === 0 || !isAlive(editor)) {
      return;
    }
    const { state } = editor;
    const images = records.map((record) => state.schema.nodes.image.create(attachmentAttrs(record)));
    const tr = state.tr.setSelection(bookmark.resolve(state.doc));
    tr.replaceSelection(new Slice(Fragment.from(images), 0, 0)).scrollIntoView();
    dispatchOwnStep(editor, tr);
    revealAttachment(editor, records[records.length - 1].id);
  };

  const running = run().finally(() => {
    editor.off("transaction", follow);
    if (!editor.isDestroyed) {
      hooks.onCount(-1);
    }
  });
  hooks.onImport(running);
  return running;
}
