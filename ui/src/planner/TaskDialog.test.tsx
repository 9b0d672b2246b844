// The task dialog as shown: closing with and without changes, the save's
// limits and order, the assignee select, the restore row, the tabs and the
// assignee dialog above it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Draft, Task } from "../core/records";
import { installBackend, type FakeBackend } from "../testing/backend";
import { installDialogMethods } from "../testing/dialog";
import { removeShell } from "../testing/fakeShell";
import { changed } from "../testing/planner";
import { click, fire, flush, get, render, text, typeInto, type Rendered } from "../testing/render";
import { TaskDialog, type TaskDialogProps } from "./TaskDialog";
import { newTaskDraft } from "./taskDraft";
import { assignee } from "./testPlanner";
import { useAssignees } from "./useAssignees";

vi.hoisted(() => {
  (window as { __odlInApp?: boolean }).__odlInApp = true;
});

let backend: FakeBackend;
let view: Rendered | undefined;
let events: string[];

beforeEach(() => {
  installDialogMethods();
  events = [];
  backend = installBackend()
    .answer("taskLinks", [])
    .answer("assignees", [assignee("a1", "Борис"), assignee("a2", "Анна", { archived: true }), assignee("a3", "Вера", { archived: true })])
    .answer("savePlannerDraft", true);
});

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  vi.useRealTimers();
  removeShell();
});

const storedDraft: Draft = {
  id: "t1",
  title: "Отчёт",
  document: { type: "doc", content: [{ type: "paragraph" }] },
  startDate: null,
  deadline: null,
  assigneeId: "a2",
  revision: 3,
};

function taskRow(fields: Partial<Task> = {}): Task {
  return { ...storedDraft, document: undefined, excerpt: "", stageId: null, position: 0, archived: false, deleted: false, updatedAt: "2026-03-01T00:00:00Z", ...fields };
}

async function open(props: Partial<TaskDialogProps> = {}): Promise<HTMLElement> {
  view = await render(TaskDialog, {
    initial: storedDraft,
    recovered: false,
    readOnly: false,
    onSource: () => events.push("source"),
    onSaved: () => events.push("saved"),
    onClose: () => events.push("closed"),
    ...props,
  });
  await flush();
  return view.container;
}

const buttonNamed = (scope: HTMLElement, name: string) => [...scope.querySelectorAll("button")].find((item) => text(item) === name);
const labelled = <E extends HTMLElement>(scope: HTMLElement, label: string) => get<E>(scope, `[aria-label="${label}"]`);
const draftWrites = () => backend.requests().filter((request) => request.type === "savePlannerDraft").map((request) => request.draft);

describe("closing", () => {
  it.each<{ name: string; props: Partial<TaskDialogProps>; edit: boolean; asks: boolean; writes: unknown[] }>([
    { name: "an untouched task removes the stored draft and closes", props: {}, edit: false, asks: false, writes: [null] },
    { name: "an edited task asks first", props: {}, edit: true, asks: true, writes: [] },
    { name: "a continued draft always asks", props: { recovered: true }, edit: false, asks: true, writes: [] },
    { name: "a read-only task closes sending nothing", props: { readOnly: true }, edit: false, asks: false, writes: [] },
    { name: "a read-only continued draft asks", props: { readOnly: true, recovered: true }, edit: false, asks: true, writes: [] },
  ])("$name", async ({ props, edit, asks, writes }) => {
    const page = await open(props);
    if (edit) await typeInto(labelled(page, "Название задачи"), "Отчёт за март");
    const cancel = new Event("cancel", { cancelable: true });
    await fire(get(page, "dialog"), cancel);
    await flush();
    expect(cancel.defaultPrevented).toBe(true);
    expect(text(page.querySelector(".task-dialog-footer"))).toContain(asks ? "Удалить изменения?" : "");
    expect(events).toEqual(asks ? [] : ["closed"]);
    expect(draftWrites()).toEqual(writes);
    if (asks) {
      await click(buttonNamed(page, "Удалить изменения")!);
      await flush();
      expect(events).toEqual(["closed"]);
      expect(draftWrites()).toEqual([null]);
    }
  });

  it("«Продолжить» hides the question and editing goes on", async () => {
    const page = await open();
    await typeInto(labelled(page, "Название задачи"), "Отчёт за март");
    await click(buttonNamed(page, "Отменить")!);
    await click(buttonNamed(page, "Продолжить")!);
    expect(text(page)).not.toContain("Удалить изменения?");
    expect(buttonNamed(page, "Сохранить")?.disabled).toBe(false);
  });
});

describe("saving", () => {
  it.each([
    ["a title of spaces", { title: "   " }, true],
    ["a start after the deadline", { startDate: "2026-03-05", deadline: "2026-03-01" }, true],
    ["an ordinary task", { startDate: "2026-03-01", deadline: "2026-03-05" }, false],
  ])("with %s «Сохранить» disabled: %s", async (_name, fields, disabled) => {
    const page = await open({ initial: { ...storedDraft, ...fields } });
    expect(buttonNamed(page, "Сохранить")?.disabled).toBe(disabled);
    expect(page.querySelector("#task-date-warning") !== null).toBe("startDate" in fields && disabled);
  });

  it("stores the draft, then saves it and hands the reply to the owner", async () => {
    backend.answer("plannerChange", changed([])).answer("plannerTaskStates", [taskRow()]);
    const page = await open();
    await typeInto(labelled(page, "Название задачи"), "Отчёт за март");
    await typeInto(labelled(page, "Дедлайн"), "2026-03-31");
    await click(buttonNamed(page, "Сохранить")!);
    await flush();
    const edited = { ...storedDraft, title: "Отчёт за март", deadline: "2026-03-31" };
    expect(backend.requests().filter((request) => request.type === "savePlannerDraft" || request.type === "plannerChange")).toEqual([
      { type: "savePlannerDraft", draft: edited },
      { type: "plannerChange", change: { action: "save", draft: edited } },
    ]);
    expect(events).toEqual(["saved"]);
  });

  it("a refused save shows the back end's text and keeps the dialog editable", async () => {
    backend.answer("plannerChange", () => {
      throw "Задача изменилась. Откройте её заново.";
    });
    const page = await open();
    await click(buttonNamed(page, "Сохранить")!);
    await flush();
    expect(text(get(page, ".task-dialog-footer [role=alert]"))).toBe("Задача изменилась. Откройте её заново.");
    expect(labelled<HTMLInputElement>(page, "Название задачи").disabled).toBe(false);
    expect(events).toEqual([]);
  });
});

describe("what the dialog shows", () => {
  it("a new task reads «Новая задача», asks for no task state and has no history yet", async () => {
    const page = await open({ initial: newTaskDraft() });
    expect(text(get(page, "#task-edit-tab"))).toBe("Новая задача");
    expect(backend.types()).not.toContain("plannerTaskStates");
    await fire(get(page, "#task-edit-tab"), new KeyboardEvent("keydown", { key: "End", bubbles: true }));
    expect(get(page, "#task-history-tab").getAttribute("aria-selected")).toBe("true");
    expect(text(get(page, "#task-history-panel"))).toBe("История появится после создания задачи");
  });

  it("offers the task's archived assignee marked, and no other archived one", async () => {
    backend.answer("plannerTaskStates", [taskRow()]);
    const page = await open();
    const options = [...labelled<HTMLSelectElement>(page, "Исполнитель").options].map((option) => option.textContent);
    expect(options).toEqual(["Без исполнителя", "Анна · В архиве", "Борис"]);
  });

  it.each([
    ["deleted and archived", { deleted: true, archived: true }, "Задача в корзине", "deleted"],
    ["archived", { archived: true }, "Задача в архиве", "archived"],
  ])("a task %s is restored through its own flag", async (_name, state, note, field) => {
    backend.answer("plannerTaskStates", [taskRow({ ...state, revision: 5 })]).answer("plannerChange", changed([]));
    const page = await open();
    expect(text(page)).toContain(note);
    await click(buttonNamed(page, "Восстановить задачу")!);
    await flush();
    expect(backend.requests().at(-1)).toEqual({ type: "plannerChange", change: { action: "flag", id: "t1", revision: 5, field, value: false } });
    expect(events).toEqual(["saved"]);
  });

  it("Escape inside the assignee dialog leaves the task dialog open, and a created assignee goes on the task", async () => {
    backend.answer("plannerTaskStates", [taskRow()]).answer("assigneeChange", []);
    const page = await open();
    await click(labelled(page, "Добавить исполнителя"));
    await flush();
    const inner = get(page, "dialog.assignee-dialog");
    await fire(inner, new Event("cancel", { cancelable: true }));
    expect(page.querySelector("dialog.assignee-dialog")).toBeNull();
    expect(events).toEqual([]);
    expect(text(page)).not.toContain("Удалить изменения?");

    await click(labelled(page, "Добавить исполнителя"));
    await flush();
    await typeInto(labelled(page, "Имя исполнителя"), "Вера Н.");
    await click(buttonNamed(get(page, "dialog.assignee-dialog"), "Добавить исполнителя")!);
    await flush();
    const created = (backend.requests().find((request) => request.type === "assigneeChange")?.change as { id: string }).id;
    expect(page.querySelector("dialog.assignee-dialog")).toBeNull();
    backend.answer("plannerChange", changed([]));
    await click(buttonNamed(page, "Сохранить")!);
    await flush();
    expect(backend.requests().at(-1)).toMatchObject({ type: "plannerChange", change: { draft: { assigneeId: created } } });
  });
});

describe("opening", () => {
  it("puts the focus into the title, so that typing names the task", async () => {
    const page = await open({ initial: newTaskDraft() });
    expect(document.activeElement).toBe(labelled(page, "Название задачи"));
  });

  it("leaves the focus on the tabs of a read-only task, whose title cannot take it", async () => {
    const page = await open({ readOnly: true });
    expect(document.activeElement).toBe(get(page, "#task-edit-tab"));
  });

  it("shows a task's assignee as none only once the list has come", async () => {
    backend.hold("assignees");
    const page = await open();
    const select = labelled<HTMLSelectElement>(page, "Исполнитель");
    expect([...select.options].map((option) => option.textContent)).toEqual([]);
    backend.next("assignees").resolve([assignee("a2", "Анна")]);
    await flush();
    expect([...select.options].map((option) => option.textContent)).toEqual(["Без исполнителя", "Анна"]);
    expect(select.value).toBe("a2");
  });

  it("offers the list another view of the page holds at once, and fetches it anew", async () => {
    const board = await render(() => {
      useAssignees();
      return null;
    }, {});
    await flush();
    backend.hold("assignees");
    const page = await open({ initial: { ...storedDraft, assigneeId: "a1" } });
    const select = labelled<HTMLSelectElement>(page, "Исполнитель");
    expect([...select.options].map((option) => option.textContent)).toEqual(["Без исполнителя", "Борис"]);
    expect(select.value).toBe("a1");
    expect(backend.waiting("assignees")).toHaveLength(1);
    await board.unmount();
  });
});

describe("its look", () => {
  it("draws its own buttons as the page's secondary buttons and «Сохранить» as the primary one", async () => {
    backend.answer("plannerTaskStates", [taskRow({ archived: true })]);
    backend.answer("taskLinks", [{ taskId: "t1", entryId: "e1", fragmentId: "f1", active: true }]);
    const page = await open();
    for (const name of ["Открыть фрагмент в дневнике", "Восстановить задачу", "Отменить"]) {
      expect(buttonNamed(page, name)!.className).toBe("secondary");
    }
    expect(buttonNamed(page, "Сохранить")!.className).toBe("primary");
  });

  it("gives the history the edit panel's height, so the dialog keeps its size", async () => {
    const page = await open();
    const edit = get(page, "#task-edit-panel");
    edit.getBoundingClientRect = () => ({ height: 431.5 }) as DOMRect;
    await click(get(page, "#task-history-tab"));
    expect(get<HTMLElement>(page, "#task-history-panel").style.height).toBe("431.5px");
    await click(get(page, "#task-edit-tab"));
    expect(edit.hidden).toBe(false);
  });
});
