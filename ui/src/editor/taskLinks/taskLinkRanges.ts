// Where the linked fragments of a document lie, and content without links.
import { Fragment, Slice, type Node as ProseMirrorNode } from "@tiptap/pm/model";
import { taskLinkName } from "./taskLink";

export interface FragmentRange {
  from: number;
  to: number;
}

/** Every run of white space becomes one blank; the ends are trimmed. */
export function collapseWhitespace(text: string): string {
  return text.replace(/[\s\u0085]+/gu, " ").trim();
}

/** The fragment id of a node's task-link mark, or null. */
export function fragmentIdOf(node: ProseMirrorNode): string | null {
  const mark = node.marks.find((candidate) => candidate.type.name === taskLinkName);
  return mark === undefined ? null : String(mark.attrs.fragmentId);
}

/** A text node that carries a task-link mark. */
export interface LinkedText extends FragmentRange {
  id: string;
}

export interface LinkedNodes {
  texts: readonly LinkedText[];
  /** Each fragment id with the start of its first marked node and the end of its last one. */
  ranges: ReadonlyMap<string, Readonly<FragmentRange>>;
}

// A document never changes, so one walk serves every plugin and every
// transaction that meets the same document (one's result is the next one's start).
const linkedByDocument = new WeakMap<ProseMirrorNode, LinkedNodes>();

/** The linked text nodes of a document, in document order, with each fragment's range. */
export function linkedNodes(doc: ProseMirrorNode): LinkedNodes {
  const known = linkedByDocument.get(doc);
  if (known !== undefined) {
    return known;
  }
  const texts: LinkedText[] = [];
  const ranges = new Map<string, FragmentRange>();
  doc.descendants((node, pos) => {
    if (!node.isText) {
      return true;
    }
    const id = fragmentIdOf(node);
    if (id !== null) {
      const end = pos + node.nodeSize;
      texts.push({ id, from: pos, to: end });
      const range = ranges.get(id);
      if (range === undefined) {
        ranges.set(id, { from: pos, to: end });
      } else {
        range.to = end;
      }
    }
    return false;
  });
  const found = { texts, ranges };
  linkedByDocument.set(doc, found);
  return found;
}

/** Each fragment id with the start of its first marked node and the end of its last one. */
export function fragmentRanges(doc: ProseMirrorNode): ReadonlyMap<string, Readonly<FragmentRange>> {
  return linkedNodes(doc).ranges;
}

/** The distinct fragment ids of linked text nodes overlapping [from, to). */
export function fragmentsInRange(doc: ProseMirrorNode, from: number, to: number): string[] {
  const found = new Set<string>();
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.isText && pos < to && pos + node.nodeSize > from) {
      const id = fragmentIdOf(node);
      if (id !== null) {
        found.add(id);
      }
    }
    return true;
  });
  return [...found];
}

/** A copy of the content in which no node keeps a task-link mark. */
export function stripTaskLinks(content: Fragment): Fragment {
  const nodes: ProseMirrorNode[] = [];
  content.forEach((node) => {
    const marks = node.marks.filter((mark) => mark.type.name !== taskLinkName);
    nodes.push(node.isText ? node.mark(marks) : node.type.create(node.attrs, stripTaskLinks(node.content), marks));
  });
  return Fragment.fromArray(nodes);
}

export function stripTaskLinksFromSlice(slice: Slice): Slice {
  return new Slice(stripTaskLinks(slice.content), slice.openStart, slice.openEnd);
}
