// The page's list of assignees as every planner view reads it: fetched when
// the user of the hook appears and again on each "assignees-updated". A view
// that appears while others hold the list starts from the list they hold, so
// it never shows an empty list that is about to fill; the list is forgotten
// when its last user goes (a lock removes them all).
import { useEffect, useState } from "react";
import type { Assignee } from "../core/records";
import { errorText, sendRequest } from "../core/request";

export interface AssigneeList {
  items: Assignee[];
  error: string;
  /** Whether `items` is a list the back end answered, not the empty start. */
  loaded: boolean;
}

export const assigneesUpdatedEvent = "assignees-updated";

export function sortAssignees(items: Assignee[]): Assignee[] {
  const collator = new Intl.Collator("ru");
  return [...items].sort((a, b) => collator.compare(a.name, b.name) || a.id.localeCompare(b.id));
}

/** The newest list any user of the hook received, while one is there. */
let known: Assignee[] | null = null;
let users = 0;

export function useAssignees(): AssigneeList {
  const [list, setList] = useState<AssigneeList>(() => ({ items: known ?? [], error: "", loaded: known !== null }));
  useEffect(() => {
    let alive = true;
    let latest = 0;
    users += 1;
    const fetchList = () => {
      const number = ++latest;
      sendRequest("assignees").then(
        (items) => {
          if (!alive || number !== latest) return;
          known = sortAssignees(items);
          setList({ items: known, error: "", loaded: true });
        },
        (error: unknown) => {
          if (alive && number === latest) setList((current) => ({ ...current, error: errorText(error) }));
        },
      );
    };
    fetchList();
    window.addEventListener(assigneesUpdatedEvent, fetchList);
    return () => {
      alive = false;
      users -= 1;
      if (users === 0) known = null;
      window.removeEventListener(assigneesUpdatedEvent, fetchList);
    };
  }, []);
  return list;
}
