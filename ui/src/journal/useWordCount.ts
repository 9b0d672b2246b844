// The open entry's word count for the footer. Counting walks the whole text,
// so while the user types it is counted again once the edits pause; an entry
// that is opened (another id) is counted at once.
import { useEffect, useState } from "react";
import type { DocNode } from "../core/records";
import { wordCount } from "./entry";

/** The pause after the last edit before the count is taken again. */
export const wordCountDelayMs = 300;

interface Counted {
  id: string | null;
  document: DocNode | null;
  words: number;
}

const countOf = (id: string | null, document: DocNode | null): Counted => ({
  id,
  document,
  words: document === null ? 0 : wordCount(document),
});

export function useWordCount(id: string | null, document: DocNode | null): number {
  const [counted, setCounted] = useState(() => countOf(id, document));
  let shown = counted;
  if (counted.id !== id) {
    shown = countOf(id, document);
    setCounted(shown);
  }
  const stale = shown.document !== document;
  useEffect(() => {
    if (!stale) {
      return;
    }
    const timer = setTimeout(() => setCounted(countOf(id, document)), wordCountDelayMs);
    return () => clearTimeout(timer);
  }, [id, document, stale]);
  return shown.words;
}
