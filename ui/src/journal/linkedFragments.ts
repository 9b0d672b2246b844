// The open entry's task links together with the state of their tasks, as the
// link icons and the task-created notice show them.
import type { PlannerOverview, Task, TaskLink } from "../core/records";
import { sendRequest } from "../core/request";
import { journalTexts, plannerSettingsTexts } from "../core/texts";
import type { LinkedFragment } from "../editor/taskLinks/taskLink";

/** `plannerTaskStates` is asked for at most this many tasks at a time. */
export const taskStatesChunk = 100;

function statusOf(task: Task | undefined, completed: boolean): string {
  if (task?.deleted) return journalTexts.taskInTrash;
  if (task?.archived) return plannerSettingsTexts.archivedMark;
  return completed ? journalTexts.taskDone : journalTexts.taskNotDone;
}

/** A link row with its task's title and state; `task` is missing when the back end has none. */
export function toLinkedFragment(row: TaskLink, task: Task | undefined, overview: PlannerOverview): LinkedFragment {
  const completed =
    task !== undefined && task.stageId !== null && overview.stages.some((stage) => stage.id === task.stageId && stage.completed);
  return {
    fragmentId: row.fragmentId,
    entryId: row.entryId,
    taskId: row.taskId,
    active: row.active,
    title: task !== undefined && task.title !== "" ? task.title : journalTexts.taskUnavailable,
    completed,
    status: statusOf(task, completed),
  };
}

/**
 * The tasks of the ids by id, asked for in chunks one after another; ids
 * without a task are missing. Null as soon as `current` says the answers no
 * longer count (no further chunk is sent then).
 */
export async function loadTaskStates(ids: readonly string[], current: () => boolean): Promise<Map<string, Task> | null> {
  const tasks = new Map<string, Task>();
  for (let start = 0; start < ids.length; start += taskStatesChunk) {
    const answered = await sendRequest("plannerTaskStates", { ids: ids.slice(start, start + taskStatesChunk) });
    if (!current()) {
      return null;
    }
    for (const task of answered) {
      tasks.set(task.id, task);
    }
  }
  return tasks;
}
