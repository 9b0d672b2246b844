// The page's list of assignees as every planner view reads it: fetched when
// the user of the hook appears and again on each "assignees-updated".
import { useEffect, useState } from "react";
import type { Assignee } from "../core/records";
import { errorText, sendRequest } from "../core/request";

export interface AssigneeList {
  items: Assignee[];
  error: string;
}

export const assigneesUpdatedEvent = "assignees-updated";

export function sortAssignees(items: Assignee[]): Assignee[] {
  const collator = new Intl.Collator("ru");
  return [...items].sort((a, b) => collator.compare(a.name, b.name) || a.id.localeCompare(b.id));
}

export function useAssignees(): AssigneeList {
  const [list, setList] = useState<AssigneeList>({ items: [], error: "" });
  useEffect(() => {
    let alive = true;
    let latest = 0;
    const fetchList = () => {
      const number = ++latest;
      sendRequest("assignees").then(
        (items) => {
          if (alive && number === latest) setList({ items: sortAssignees(items), error: "" });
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
      window.removeEventListener(assigneesUpdatedEvent, fetchList);
    };
  }, []);
  return list;
}
