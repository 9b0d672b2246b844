// Planner records for page tests: cards, stages and the overview and change
// replies the back end answers, with only the fields a test cares about given.
import type { PlannerChanged, PlannerOverview, Stage, Task } from "../core/records";

/** A card id that sorts as its name: tests read better with "a", "b", … */
export function card(id: string, stageId: string | null, position: number, fields: Partial<Task> = {}): Task {
  return {
    id,
    title: `Задача ${id}`,
    excerpt: "",
    startDate: null,
    deadline: null,
    assigneeId: null,
    stageId,
    position,
    archived: false,
    deleted: false,
    revision: 1,
    updatedAt: "2026-12-01T10:00:00+00:00",
    ...fields,
  };
}

export const stages: Stage[] = [
  { id: "s1", title: "В работе", completed: false },
  { id: "s2", title: "Готово", completed: true },
];

export function overview(fields: Partial<PlannerOverview> = {}): PlannerOverview {
  return { counts: { active: 0, archived: 0, deleted: 0 }, draftId: null, draftTitle: null, revision: 7, stages, ...fields };
}

export function changed(tasks: Task[], fields: Partial<PlannerOverview> = {}): PlannerChanged {
  return { ...overview({ revision: 8, ...fields }), changed: tasks };
}
