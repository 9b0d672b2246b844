// The draft a task dialog opens with: a new task's, or a stored task's.
import type { DocNode, Draft, Task } from "../core/records";

export const emptyTaskDoc: DocNode = { type: "doc", content: [{ type: "paragraph" }] };

export function newTaskDraft(): Draft {
  return {
    id: crypto.randomUUID(),
    title: "",
    document: structuredClone(emptyTaskDoc),
    startDate: null,
    deadline: null,
    assigneeId: null,
    revision: 0,
  };
}

/** The draft of a task read with its document, keys in the draft's own order. */
export function toTaskDraft(task: Task): Draft {
  return {
    id: task.id,
    title: task.title,
    document: task.document ?? structuredClone(emptyTaskDoc),
    startDate: task.startDate ?? null,
    deadline: task.deadline ?? null,
    assigneeId: task.assigneeId ?? null,
    revision: task.revision,
  };
}
