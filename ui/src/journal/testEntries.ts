import type { DocNode, Entry, EntrySummary } from "../core/records";
// Entries for the journal's tests: one stored entry and the rows that list it.

export const conflictText = "Запись изменилась. Откройте её заново перед сохранением.";

export const paragraphOf = (text: string): DocNode => ({ type: "paragraph", content: [{ type: "text", text }] });

/** A stored entry (revision 3) with one paragraph of text. */
export const entryA: Entry = {
  id: "0b7f3f0e-7d2a-4d8e-9a51-1c1f7f0a0a01",
  date: "2024-05-01",
  title: "Первая",
  document: { type: "doc", content: [paragraphOf("три слова здесь")] },
  favorite: false,
  deleted: false,
  createdAt: "2024-05-01T08:00:00+00:00",
  updatedAt: "2024-05-01T08:00:00+00:00",
  revision: 3,
};

/** The list row of an entry. */
export function summaryOf(entry: Entry, excerpt = "три слова здесь"): EntrySummary {
  const { id, date, title, favorite, deleted, updatedAt } = entry;
  return { id, date, title, excerpt, favorite, deleted, updatedAt };
}
