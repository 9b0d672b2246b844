// Records of the planner's page tests.
import type { Assignee, PlannerOverview, TaskEvent } from "../core/records";

export function historyEvent(id: number, fields: Partial<TaskEvent> = {}): TaskEvent {
  return {
    id,
    taskId: "t1",
    revision: id,
    occurredAt: "2026-03-01T10:00:00Z",
    kind: "moved",
    reason: "board",
    payload: {},
    operationId: null,
    localDate: "2026-03-01",
    utcOffset: 0,
    context: { from: { id: null, name: "Входящие" }, to: { id: "s1", name: "В работе" } },
    incomplete: false,
    ...fields,
  };
}

export function assignee(id: string, name: string, fields: Partial<Assignee> = {}): Assignee {
  return { id, name, archived: false, revision: 1, createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z", ...fields };
}

export const overview: PlannerOverview = {
  counts: { active: 0, archived: 0, deleted: 0 },
  draftId: null,
  draftTitle: null,
  revision: 7,
  stages: [
    { id: "s1", title: "Сделать", completed: false },
    { id: "s2", title: "В работе", completed: false },
    { id: "s3", title: "Готово", completed: true },
  ],
};
