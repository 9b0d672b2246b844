// The task-link controller's part of the page: the notice of a created task
// with its buttons, and the linked task's dialog with its read-only cases.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Draft, Entry, Task } from "../core/records";
import { turnOf } from "../core/store";
import type { LinkedFragment } from "../editor/taskLinks/taskLink";
import { TaskLinkController, type TaskLinkHost, type TaskLinkState } from "../journal/taskLinkController";
import { entryA } from "../journal/testEntries";
import { installBackend, type FakeBackend } from "../testing/backend";
import { installDialogMethods } from "../testing/dialog";
import { removeShell } from "../testing/fakeShell";
import { card, overview } from "../testing/planner";
import { click, flush, get, render, text, type Rendered } from "../testing/render";
import { TaskLinkUi } from "./TaskLinkUi";
import { taskTexts } from "../core/texts";

vi.hoisted(() => {
  (window as { __odlInApp?: boolean }).__odlInApp = true;
});

let view: Rendered | undefined;
let backend: FakeBackend;

beforeEach(() => {
  installDialogMethods();
  backend = installBackend()
    .answer("taskLinks", [])
    .answer("assignees", [])
    .answer("plannerOverview", overview())
    .answer("plannerTaskStates", [])
    .answer("savePlannerDraft", true);
});

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  removeShell();
});

const task: Task = { ...card("t1", "s1", 0, { title: "Отчёт", revision: 2 }), document: entryA.document };
const linked: LinkedFragment = { fragmentId: "f1", entryId: entryA.id, taskId: "t1", active: true, title: "Отчёт", completed: false, status: "Не выполнена" };

function host(): TaskLinkHost {
  return {
    turn: () => turnOf(() => 0),
    getEntry: () => entryA,
    flushDiary: async () => undefined,
    apply: () => undefined,
    refresh: async () => undefined,
    error: () => undefined,
    jump: vi.fn(async () => undefined),
  };
}

async function show(state: Partial<TaskLinkState>, entry: Entry | null = entryA, controller = new TaskLinkController(host())) {
  const full: TaskLinkState = { links: [], opened: null, notice: null, busy: false, ...state };
  view = await render(TaskLinkUi, { controller, state: full, active: true, entry });
  await flush();
  return { container: view.container, controller };
}

describe("the notice of a created task", () => {
  const notice = { fragmentId: "f1", task };

  // A journal footer 46 px high at the bottom of a 800 px window: the count
  // ends at `countEnd`, the footer's first button starts at 1100.
  function journalFooter(countEnd: number): HTMLElement {
    const footer = document.createElement("footer");
    footer.className = "journal-footer";
    footer.innerHTML = "<span>Только на этом устройстве</span><span>210 слов</span><button>x</button><button>y</button>";
    document.body.append(footer);
    const rect = (left: number, right: number, top = 754, bottom = 800) => () => ({ left, right, top, bottom, width: right - left, height: bottom - top }) as DOMRect;
    footer.getBoundingClientRect = rect(500, 1280);
    const [first, count] = footer.querySelectorAll("span");
    first.getBoundingClientRect = rect(530, 680);
    count.getBoundingClientRect = rect(690, countEnd);
    footer.querySelectorAll("button").forEach((button, index) => (button.getBoundingClientRect = rect(1100 + index * 39, 1131 + index * 39)));
    return footer;
  }

  it.each([
    ["between the count and the buttons when it fits there", 720, "in-footer", "750px", "5px"],
    ["above the footer when the count leaves it too little room", 800, "", "", ""],
  ])("stands %s", async (_name, countEnd, inFooter, left, bottom) => {
    Object.defineProperty(window, "innerHeight", { configurable: true, value: 800 });
    const footer = journalFooter(countEnd);
    const measured = vi.spyOn(HTMLDivElement.prototype, "getBoundingClientRect").mockReturnValue({ width: 340, height: 36 } as DOMRect);
    try {
      const { container } = await show({ links: [linked], notice });
      const box = get<HTMLElement>(container, "div.task-created-notice");
      expect(box.classList.contains("in-footer")).toBe(inFooter !== "");
      expect([box.style.getPropertyValue("--notice-left"), box.style.getPropertyValue("--notice-bottom")]).toEqual([left, bottom]);
    } finally {
      measured.mockRestore();
      footer.remove();
    }
  });

  it.each([
    ["the list shows the link", {}, entryA, [false, false]],
    ["the list does not show the link yet", { links: [] }, entryA, [false, true]],
    ["the list shows it for another entry", { links: [{ ...linked, entryId: "other" }] }, entryA, [false, true]],
    ["a link operation runs", { busy: true }, entryA, [true, true]],
    ["the entry is in the trash", {}, { ...entryA, deleted: true }, [false, true]],
  ])("when %s, its buttons are disabled: %j", async (_name, state, entry, disabled) => {
    const { container } = await show({ links: [linked], notice, ...state }, entry);
    const box = get(container, "div.notice.task-created-notice");
    expect(box.getAttribute("role")).toBe("status");
    expect(text(get(box, "span"))).toBe("Задача создана");
    const buttons = [...box.querySelectorAll("button")];
    expect(buttons.map((button) => [text(button), button.disabled])).toEqual([
      ["Открыть задачу", disabled[0]],
      ["Отменить", disabled[1]],
    ]);
  });

  it("opens the task and undoes through the controller", async () => {
    const controller = new TaskLinkController(host());
    const open = vi.spyOn(controller, "open").mockImplementation(() => undefined);
    const undo = vi.spyOn(controller, "undo").mockResolvedValue();
    // The spies replace the instance's own functions, which the buttons call.
    const { container } = await show({ links: [linked], notice }, entryA, controller);
    const [openButton, undoButton] = container.querySelectorAll("button");
    await click(openButton);
    await click(undoButton);
    expect(open).toHaveBeenCalledWith("f1");
    expect(undo).toHaveBeenCalledOnce();
  });

  it("is not shown while the controller is inactive", async () => {
    view = await render(TaskLinkUi, {
      controller: new TaskLinkController(host()),
      state: { links: [linked], opened: { task, draft: null, draftId: null }, notice, busy: false },
      active: false,
      entry: entryA,
    });
    expect(view.container.innerHTML).toBe("");
  });
});

describe("the linked task's dialog", () => {
  const draft: Draft = { id: "t1", title: "Отчёт (черновик)", document: entryA.document, startDate: null, deadline: null, assigneeId: null, revision: 2 };

  it.each([
    // name, task, stored draft, overview's draft id, dialog label, title shown, reason shown, closing asks
    ["an active task", task, null, null, "Задача", "Отчёт", false, false],
    ["its own stored draft, continued", task, draft, "t1", "Задача", "Отчёт (черновик)", false, true],
    ["an archived task", { ...task, archived: true }, null, null, "Просмотр задачи", "Отчёт", false, false],
    ["a task in the trash", { ...task, deleted: true }, null, null, "Просмотр задачи", "Отчёт", false, false],
    ["another task's draft stored", task, null, "t9", "Просмотр задачи", "Отчёт", true, false],
  ])("shows %s", async (_name, opened, storedDraft, draftId, label, title, reason, asks) => {
    const { container } = await show({ opened: { task: opened, draft: storedDraft, draftId } });
    const dialog = get<HTMLDialogElement>(container, "dialog.task-dialog");
    expect(dialog.getAttribute("aria-label")).toBe(label);
    expect(get<HTMLInputElement>(dialog, 'input[aria-label="Название задачи"]').value).toBe(title);
    expect([...dialog.querySelectorAll(".task-edit-panel > p")].map(text).includes(taskTexts.otherDraft)).toBe(reason);
    await click(get(dialog, "footer button"));
    expect(text(get(dialog, "footer")).includes("Удалить изменения?")).toBe(asks);
  });

  it("closing forgets the task and reloads the links; opening the fragment flushes, closes and jumps", async () => {
    const jump = vi.fn(async () => undefined);
    const controller = new TaskLinkController({ ...host(), jump });
    const link = { fragmentId: "f1", entryId: entryA.id, taskId: "t1", active: true };
    backend.answer("taskLinks", [link]).answer("getPlannerTask", task);
    const reopen = async () => {
      controller.open("f1");
      await flush();
      await view?.unmount();
      return show(controller.getSnapshot(), entryA, controller);
    };
    const refresh = vi.spyOn(controller, "refreshLinks").mockResolvedValue();

    const { container } = await reopen();
    expect(controller.getSnapshot().opened?.task).toEqual(task);
    await click(get(container, "footer button"));
    await flush();
    expect(controller.getSnapshot().opened).toBeNull();
    expect(refresh).toHaveBeenCalledOnce();

    await reopen();
    const order: string[] = [];
    controller.setDialogFlush(async () => void order.push("flush"));
    jump.mockImplementation(async () => void order.push(controller.getSnapshot().opened === null ? "jump, closed" : "jump, open"));
    await controller.openSource(link);
    expect(order).toEqual(["flush", "jump, closed"]);
    expect(jump).toHaveBeenCalledWith(link);
  });
});
