// Diary entries as the back end answers them and as the page sends them.
import { isoLocalDate } from "../core/dates";
import type { DocNode, Entry, SaveEntry } from "../core/records";

export type ListFilter = "all" | "favorites" | "trash";

/** Entries come in pages of this many rows; a full page means more may follow. */
export const listPageSize = 60;

export function emptyEntryDoc(): DocNode {
  return { type: "doc", content: [{ type: "paragraph" }] };
}

/** A new entry dated today; revision 0 until its first save. */
export function newEntryDraft(now: Date = new Date()): Entry {
  const stamp = now.toISOString();
  return {
    id: crypto.randomUUID(),
    date: isoLocalDate(now),
    title: "",
    document: emptyEntryDoc(),
    favorite: false,
    deleted: false,
    createdAt: stamp,
    updatedAt: stamp,
    revision: 0,
  };
}

export function toSaveEntry(entry: SaveEntry): SaveEntry {
  return {
    id: entry.id,
    date: entry.date,
    title: entry.title,
    document: entry.document,
    revision: entry.revision,
  };
}

const contentTypes = new Set(["image", "attachment", "table", "horizontalRule", "timestampDivider"]);

/** True when the node or one of its descendants holds text or a block that counts as content. */
export function hasDocumentContent(node: DocNode): boolean {
  if (typeof node.text === "string" && node.text.trim() !== "") {
    return true;
  }
  if (contentTypes.has(node.type)) {
    return true;
  }
  return (node.content ?? []).some(hasDocumentContent);
}

const whiteSpaceRun = /\p{White_Space}+/u;

/**
 * The words of a document: the non-empty pieces of each text node's text when
 * split at runs of Unicode white space, summed over the whole tree.
 */
export function wordCount(node: DocNode): number {
  let count = 0;
  if (typeof node.text === "string") {
    for (const piece of node.text.split(whiteSpaceRun)) {
      if (piece !== "") count += 1;
    }
  }
  for (const child of node.content ?? []) {
    count += wordCount(child);
  }
  return count;
}
