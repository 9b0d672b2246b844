// The board as the user meets it: columns and counts, the stored draft's
// block, the filter note, the card menu's context-menu item, and pointer
// drags over a laid-out fixture (jsdom lays nothing out itself).
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Assignee, Task } from "../core/records";
import { installBackend, type FakeBackend } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";
import { card, changed, overview } from "../testing/planner";
import { click, fire, flush, get, render, text, typeInto, type Rendered } from "../testing/render";
import type { PlannerBoardProps } from "./PlannerBoard";

let backend: FakeBackend;
let rendered: Rendered | null = null;
let frames: FrameRequestCallback[] = [];

beforeEach(() => {
  backend = installBackend();
  vi.resetModules();
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal("cancelAnimationFrame", () => {});
});

afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  vi.unstubAllGlobals();
  removeShell();
});

const person = (id: string, name: string, archived = false): Assignee => ({
  id,
  name,
  archived,
  revision: 1,
  createdAt: "2026-12-01T10:00:00+00:00",
  updatedAt: "2026-12-01T10:00:00+00:00",
});

async function showBoard(tasks: Task[], fields: Parameters<typeof overview>[0] = {}, assignees: Assignee[] = []) {
  backend.answer("plannerOverview", overview(fields)).answer("plannerCards", tasks).answer("assignees", () => assignees);
  const { PlannerBoard } = await import("./PlannerBoard");
  const props: PlannerBoardProps = {
    onDiary: vi.fn(),
    onSettings: vi.fn(),
    onLock: vi.fn(),
    onExpand: vi.fn(),
    collapsed: false,
    onSource: vi.fn(),
    sidebarSlot: null,
    handleRef: vi.fn(),
  };
  rendered = await render(PlannerBoard, props);
  await flush();
  return rendered.container;
}

const cardElement = (scope: ParentNode, id: string) => get(scope, `[data-task-id="${id}"]`);
const listIds = (scope: ParentNode, stage: string) =>
  [...scope.querySelectorAll<HTMLElement>(`[data-task-list="${stage}"] > [data-task-id]`)].map((element) => element.dataset.taskId);
const changes = () => backend.requests().filter((request) => request.type === "plannerChange").map((request) => request.change);

describe("the board", () => {
  it("shows the inbox and a column per stage with its count, the completed stage marked", async () => {
    const scope = await showBoard([card("a", "s1", 1), card("b", "s1", 0), card("c", "s2", 0, { deadline: "2000-01-01" })]);
    expect([...scope.querySelectorAll(".kanban-column h3")].map(text)).toEqual(["В работе", "✓ Готово"]);
    expect([...scope.querySelectorAll(".kanban-column > header span")].map(text)).toEqual(["2", "1"]);
    expect(listIds(scope, "s1")).toEqual(["b", "a"]);
    expect(text(get(scope, ".planner-inbox"))).toContain("Новые задачи появятся здесь.");
    const done = cardElement(scope, "c");
    expect(done.classList.contains("completed")).toBe(true);
    expect(text(done)).toContain("✓ Выполнено");
    expect(text(get(done, "time"))).toBe("01.01.2000");
  });

  it("while a draft is stored offers only to continue or delete it", async () => {
    const scope = await showBoard([card("a", "s1", 0)], { draftId: "d1", draftTitle: "" });
    const block = get(scope, ".planner-recovery");
    expect(text(block)).toContain("Без названия");
    expect(get<HTMLButtonElement>(scope, 'button[aria-label="Новая задача"]').disabled).toBe(true);
    expect(get<HTMLButtonElement>(cardElement(scope, "a"), ".planner-card-open").disabled).toBe(true);
    expect(cardElement(scope, "a").dataset.movable).toBeUndefined();
    backend.hold("plannerChange");
    await click([...block.querySelectorAll("button")].find((button) => text(button) === "Удалить черновик")!);
    expect(changes()).toEqual([{ action: "draft", draft: null }]);
    expect(text(get(scope, ".planner-transfer-status"))).toBe("Сохраняется… Перемещение временно недоступно.");
  });

  it("filters by title: blanks filter nothing, no match shows the note that resets the filters", async () => {
    const scope = await showBoard([card("a", "s1", 0, { title: "Отчёт" }), card("b", "s1", 1, { title: "Звонок" })]);
    const search = get<HTMLInputElement>(scope, 'input[aria-label="Поиск по названию задачи"]');
    await typeInto(search, "   ");
    expect(listIds(scope, "s1")).toEqual(["a", "b"]);
    expect(scope.querySelector(".planner-filter-note")).toBeNull();
    await typeInto(search, "ОТЧ");
    expect(listIds(scope, "s1")).toEqual(["a"]);
    await typeInto(search, "письмо");
    const note = get(scope, ".planner-filter-note");
    expect(text(note)).toContain("По заданным условиям задач не найдено.");
    await click(get(note, "button"));
    expect(search.value).toBe("");
    expect(listIds(scope, "s1")).toEqual(["a", "b"]);
  });

  it("drops the assignee filter when that assignee is archived, and shows the list's error on cards", async () => {
    const scope = await showBoard([card("a", "s1", 0, { assigneeId: "p1" }), card("b", "s1", 1)], {}, [person("p1", "Анна")]);
    expect(text(get(cardElement(scope, "a"), ".task-assignee"))).toBe("Анна");
    const select = get<HTMLSelectElement>(scope, 'select[aria-label="Исполнитель"]');
    await act(async () => {
      select.value = "p1";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(listIds(scope, "s1")).toEqual(["a"]);
    backend.answer("assignees", () => [person("p1", "Анна", true)]);
    await fire(window, new Event("assignees-updated"));
    await flush();
    expect(select.value).toBe("");
    expect(listIds(scope, "s1")).toEqual(["a", "b"]);
    backend.answer("assignees", () => Promise.reject("Не удалось сохранить исполнителей"));
    await fire(window, new Event("assignees-updated"));
    await flush();
    expect(text(get(cardElement(scope, "a"), ".task-assignee"))).toBe("Анна");
  });

  it("reads no card's place outside a drag, however often the board is drawn", async () => {
    const reads = vi.spyOn(HTMLElement.prototype, "offsetTop", "get");
    await showBoard([card("a", "s1", 0), card("b", "s1", 1), card("c", "s2", 0)]);
    await act(async () => window.dispatchEvent(new CustomEvent("planner-updated", { detail: changed([card("a", "s1", 0, { revision: 2 })]) })));
    await flush();
    expect(reads).not.toHaveBeenCalled();
  });

  it("steps a card from its menu, and the ends of the column follow the move", async () => {
    const scope = await showBoard([card("a", "s1", 0), card("b", "s1", 1), card("c", "s1", 2)]);
    const openMenu = async (id: string) => {
      const menu = get<HTMLDetailsElement>(cardElement(scope, id), "details.card-menu");
      await act(async () => {
        menu.open = true;
        menu.dispatchEvent(new Event("toggle"));
      });
      const button = (label: string) => [...menu.querySelectorAll("button")].find((element) => text(element) === label) as HTMLButtonElement;
      return { up: button("Выше"), down: button("Ниже") };
    };
    const first = await openMenu("a");
    expect([first.up.disabled, first.down.disabled]).toEqual([true, false]);
    expect((await openMenu("c")).down.disabled).toBe(true);
    backend.hold("plannerChange");
    await click(first.down);
    expect(changes()).toEqual([{ action: "move", id: "a", revision: 1, stage: "s1", before: "c" }]);
    backend.next("plannerChange").resolve(changed([card("b", "s1", 0, { revision: 2 }), card("a", "s1", 1, { revision: 2 })]));
    await flush();
    expect(listIds(scope, "s1")).toEqual(["b", "a", "c"]);
    const moved = await openMenu("a");
    expect([moved.up.disabled, moved.down.disabled]).toEqual([false, false]);
    expect((await openMenu("b")).up.disabled).toBe(true);
  });

  it("trashes the right-clicked card from the native menu only while it is unchanged", async () => {
    const scope = await showBoard([card("a", "s1", 0), card("b", "s1", 1)]);
    const menu = () => window.__odlTaskMenu!;
    await fire(get(cardElement(scope, "a"), "strong"), new MouseEvent("contextmenu", { bubbles: true }));
    const item = menu().prepare();
    expect(item).toMatchObject({ label: "В корзину", enabled: true, appendWithoutSelectAll: true });
    await act(async () => window.dispatchEvent(new CustomEvent("planner-updated", { detail: changed([card("a", "s1", 0, { revision: 2 })]) })));
    await act(async () => menu().run(item!.token));
    expect(changes()).toEqual([]);

    backend.hold("plannerChange");
    await fire(get(cardElement(scope, "b"), "strong"), new MouseEvent("contextmenu", { bubbles: true }));
    const second = menu().prepare()!;
    await act(async () => menu().run(second.token));
    expect(changes()).toEqual([{ action: "flag", id: "b", revision: 1, field: "deleted", value: true }]);
    await fire(document.body, new MouseEvent("contextmenu", { bubbles: true }));
    expect(menu().prepare()).toBeNull();
  });
});

describe("dragging a card", () => {
  // The fixture's layout: the inbox at x 0–200, the board at 300–900 with
  // column s1 at 300–500 and s2 at 600–800; cards are 40 px high, 50 px apart.
  function layOut(boardWidth = 600) {
    const lefts: Record<string, number> = { "": 0, s1: 300, s2: 600 };
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const element = this as HTMLElement;
      if (element.classList.contains("kanban-board")) return new DOMRect(300, 0, boardWidth, 800);
      if (element.classList.contains("board-viewport")) return new DOMRect(300, 0, boardWidth, 800);
      if (element.dataset.taskList !== undefined) return new DOMRect(lefts[element.dataset.taskList], 0, 200, 800);
      const list = element.parentElement;
      if (list?.dataset.taskList !== undefined) {
        const index = [...list.children].indexOf(element);
        return new DOMRect(lefts[list.dataset.taskList], index * 50, 200, 40);
      }
      return new DOMRect(0, 0, 0, 0);
    });
  }

  const pointer = (type: string, x: number, y: number) =>
    new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, pointerId: 1, isPrimary: true });

  async function press(scope: ParentNode, id: string, x: number, y: number) {
    await fire(get(cardElement(scope, id), "strong"), pointer("pointerdown", x, y));
  }

  async function runFrame() {
    const due = frames;
    frames = [];
    await act(async () => due.forEach((callback) => callback(performance.now())));
  }

  it.each<[string, number, boolean]>([
    ["a 5 px move is a click that opens the card", 5, true],
    ["a 6 px move is a drag whose release opens nothing", 6, false],
  ])("%s", async (_name, distance, opens) => {
    layOut();
    const scope = await showBoard([card("a", "s1", 0), card("b", "s1", 1)]);
    backend.hold("getPlannerTask");
    await press(scope, "a", 310, 10);
    await fire(window, pointer("pointermove", 310, 10 + distance));
    await fire(window, pointer("pointerup", 310, 10 + distance));
    await click(get(cardElement(scope, "a"), ".planner-card-open"));
    expect(backend.types().includes("getPlannerTask")).toBe(opens);
    expect(changes()).toEqual([]);
  });

  it("draws the slot and the overlay while dragging, and a drop in another column sends one move", async () => {
    layOut();
    const scope = await showBoard([card("a", "s1", 0), card("b", "s1", 1), card("c", "s2", 0)]);
    backend.hold("plannerChange");
    await press(scope, "a", 310, 10);
    await fire(window, pointer("pointermove", 650, 5));
    expect(document.body.classList.contains("task-dragging")).toBe(true);
    await runFrame();
    const slot = get(scope, '[data-task-list="s2"] > .task-drop-slot');
    expect(slot.nextElementSibling?.getAttribute("data-task-id")).toBe("c");
    expect(listIds(scope, "s1")).toEqual(["b"]);
    expect(text(get(document.body, ".task-drag-overlay strong"))).toBe("Задача a");

    await fire(window, pointer("pointerup", 650, 5));
    expect(document.body.classList.contains("task-dragging")).toBe(false);
    expect(changes()).toEqual([{ action: "move", id: "a", revision: 1, stage: "s2", before: "c" }]);
    expect(listIds(scope, "s2")).toEqual(["a", "c"]);
    expect(cardElement(scope, "a").classList.contains("task-saving")).toBe(true);

    await press(scope, "b", 310, 10);
    await fire(window, pointer("pointermove", 650, 100));
    await fire(window, pointer("pointerup", 650, 100));
    expect(changes()).toHaveLength(1);

    backend.next("plannerChange").resolve(changed([card("a", "s2", 0, { revision: 2 }), card("c", "s2", 1)]));
    await flush();
    expect(cardElement(scope, "a").classList.contains("task-saving")).toBe(false);
  });

  it("the drop hint of an empty column gives way to the slot, and the overlay follows the pointer without drawing the board again", async () => {
    layOut();
    const scope = await showBoard([card("a", "s1", 0)]);
    const column = get(scope, '[data-task-list="s2"]');
    expect(text(column)).toBe("Перенесите задачу сюда");
    await press(scope, "a", 310, 10);
    await fire(window, pointer("pointermove", 650, 5));
    await runFrame();
    expect(column.querySelector(".task-drop-slot")).not.toBeNull();
    expect(text(column)).toBe("");
    const overlay = get<HTMLElement>(document.body, ".task-drag-overlay");
    const slot = get(column, ".task-drop-slot");
    // A move within the same target: the overlay moves, the slot is the same element.
    await fire(window, pointer("pointermove", 660, 8));
    await runFrame();
    // Pressed 10 px into the card: its corner stays 10 px up and left of the pointer.
    expect(overlay.style.transform).toBe("translate(650px, -2px) rotate(1.2deg)");
    expect(get(column, ".task-drop-slot")).toBe(slot);
    await fire(window, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(text(column)).toBe("Перенесите задачу сюда");
  });

  it.each<[string, number, number, string[]]>([
    ["everything fits", 0, 0, []],
    ["at the start of a wider board", 400, 0, ["Прокрутить доску вправо"]],
    ["in the middle", 400, 200, ["Прокрутить доску влево", "Прокрутить доску вправо"]],
    ["at its end", 400, 400, ["Прокрутить доску влево"]],
  ])("edge buttons when %s", async (_name, room, scrolled, shown) => {
    const scope = await showBoard([card("a", "s1", 0)]);
    const board = get<HTMLElement>(scope, ".kanban-board");
    Object.defineProperty(board, "clientWidth", { configurable: true, value: 600 });
    Object.defineProperty(board, "scrollWidth", { configurable: true, value: 600 + room });
    board.scrollLeft = scrolled;
    Object.defineProperty(board, "scrollLeft", { configurable: true, value: scrolled });
    await fire(board, new Event("scroll"));
    expect([...scope.querySelectorAll(".board-edge")].map((button) => button.getAttribute("aria-label"))).toEqual(shown);
  });

  it.each<[string, number, () => Promise<void>]>([
    ["a release over its own place", 600, async () => fire(window, pointer("pointerup", 310, 60))],
    ["Escape", 600, async () => fire(window, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))],
    ["leaving the window", 600, async () => fire(window, new Event("blur"))],
    // The board shows 300–550 only: column s2 at 600–800 is scrolled out of sight.
    ["a drop over a column scrolled out of sight", 250, async () => fire(window, pointer("pointerup", 650, 10))],
  ])("%s ends the drag without a move", async (_name, boardWidth, end) => {
    layOut(boardWidth);
    const scope = await showBoard([card("a", "s1", 0), card("b", "s1", 1)]);
    await press(scope, "b", 310, 60);
    await fire(window, pointer("pointermove", 310, 80));
    await runFrame();
    await end();
    await fire(window, pointer("pointerup", 310, 10));
    expect(changes()).toEqual([]);
    expect(document.body.classList.contains("task-dragging")).toBe(false);
    expect(scope.querySelector(".task-drop-slot")).toBeNull();
  });
});
