// The history panel as shown: its request, paging with "Показать ещё", the
// retry after a failure, the baseline note and the texts of single lines.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TaskEvent } from "../core/records";
import { installBackend, type FakeBackend } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";
import { click, flush, render, text, type Rendered } from "../testing/render";
import { TaskHistoryPanel } from "./TaskHistoryPanel";
import { historyEvent } from "./testPlanner";

vi.hoisted(() => {
  (window as { __odlInApp?: boolean }).__odlInApp = true;
});

let backend: FakeBackend;
let view: Rendered | undefined;

beforeEach(() => {
  backend = installBackend();
});

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  removeShell();
});

const cursor = { epochMs: 1, id: 200, throughId: 400 };

async function show(saved = true): Promise<HTMLElement> {
  view = await render(TaskHistoryPanel, { id: "t1", saved });
  return view.container;
}

const buttonNamed = (scope: HTMLElement, name: string) => [...scope.querySelectorAll("button")].find((button) => text(button) === name);
const lines = (scope: HTMLElement) => [...scope.querySelectorAll("li span")].map((span) => text(span));
const minute = (index: number) => `2026-03-01T10:${String(index % 60).padStart(2, "0")}:00Z`;
const moves = (from: number, count: number) =>
  Array.from({ length: count }, (_unused, at) => historyEvent(from + at, { occurredAt: minute(from + at), context: { from: { id: "s0", name: `Ш${from + at}` }, to: { id: "s1", name: "В работе" } } }));

describe("paging", () => {
  it("asks for creations, moves and the baseline of the task, then appends the next page into the same day without duplicates", async () => {
    const page = await show();
    const first = backend.next("taskHistory");
    expect(first.request).toEqual({
      type: "taskHistory",
      query: { taskId: "t1", from: null, to: null, assignee: { mode: "all" }, kinds: ["created", "moved", "baseline"], cursor: null },
    });
    expect(text(page.querySelector("[role=status]"))).toBe("Загрузка истории…");
    first.resolve({ events: moves(1, 3), next: cursor });
    await flush();
    expect(page.querySelectorAll(".history-day")).toHaveLength(1);
    expect(lines(page)).toEqual(["Из «Ш1»", "Из «Ш2»", "Из «Ш3»"]);

    await click(buttonNamed(page, "Показать ещё")!);
    const second = backend.next("taskHistory");
    expect((second.request.query as { cursor: unknown }).cursor).toEqual(cursor);
    expect(buttonNamed(page, "Показать ещё")?.disabled).toBe(true);
    second.resolve({ events: [...moves(3, 3)], next: null });
    await flush();
    expect(page.querySelectorAll(".history-day")).toHaveLength(1);
    expect(page.querySelectorAll(".history-stage")).toHaveLength(1);
    expect(lines(page)).toEqual(["Из «Ш1»", "Из «Ш2»", "Из «Ш3»", "Из «Ш4»", "Из «Ш5»"]);
    expect(buttonNamed(page, "Показать ещё")).toBeUndefined();
  });

  it.each([
    ["the first page", null],
    ["a later page", cursor],
  ])("a failure of %s keeps what is shown and «Повторить» asks for the same page", async (_name, failedAt) => {
    const page = await show();
    if (failedAt !== null) {
      backend.next("taskHistory").resolve({ events: moves(1, 2), next: failedAt });
      await flush();
      await click(buttonNamed(page, "Показать ещё")!);
    }
    backend.next("taskHistory").reject("Повреждена история");
    await flush();
    expect(text(page.querySelector("[role=alert]"))).toContain("Повреждена история");
    expect(buttonNamed(page, "Показать ещё")).toBeUndefined();
    expect(lines(page)).toHaveLength(failedAt === null ? 0 : 2);
    await click(buttonNamed(page, "Повторить")!);
    const retry = backend.next("taskHistory");
    expect((retry.request.query as { cursor: unknown }).cursor).toEqual(failedAt);
    retry.resolve({ events: moves(3, 1), next: null });
    await flush();
    expect(page.querySelector("[role=alert]")).toBeNull();
    expect(lines(page)).toHaveLength(failedAt === null ? 1 : 3);
  });
});

describe("what is shown", () => {
  it("an unsaved task asks for nothing", async () => {
    const page = await show(false);
    expect(text(page)).toBe("История появится после создания задачи");
    expect(backend.requests()).toEqual([]);
  });

  it("an empty history says so", async () => {
    const page = await show();
    backend.next("taskHistory").resolve({ events: [], next: null });
    await flush();
    expect(text(page.querySelector(".task-history > p"))).toBe("Переходов пока нет.");
  });

  const baseline = (fields: Partial<TaskEvent>) => historyEvent(90, { kind: "baseline", localDate: "2026-02-14", ...fields });

  it.each<[string, TaskEvent[], string[], string]>([
    [
      "a baseline with its context is the note, never a line",
      [baseline({ context: { from: null, to: { id: "s1", name: "В работе" } } }), historyEvent(1, { kind: "created" })],
      ["Задача создана"],
      "Полная история переходов ведётся с 14 февраля 2026 г.Исходное состояние: В работе",
    ],
    ["a baseline without context shows no note", [baseline({ context: null, incomplete: true }), historyEvent(1)], ["Из «Входящие»"], ""],
    [
      "a stage removal and a renamed stage are noted under the line",
      [
        historyEvent(1, { reason: "stageSettings", context: { from: { id: "s0", name: "" }, to: { id: "s1", name: "В работе" } } }),
        historyEvent(2, { occurredAt: "2026-03-01T11:00:00Z", context: { to: { id: "s1", name: "Делаем" } } }),
      ],
      ["Из «Неизвестная стадия» При удалении стадии", "Из «Неизвестная стадия» В «Делаем»"],
      "",
    ],
  ])("%s", async (_name, events, shownLines, note) => {
    const page = await show();
    backend.next("taskHistory").resolve({ events, next: null });
    await flush();
    expect(lines(page)).toEqual(shownLines);
    expect(text(page.querySelector(".task-history-baseline"))).toBe(note);
  });

  it("a time is the local clock at the event's offset, titled with the offset", async () => {
    const page = await show();
    backend.next("taskHistory").resolve({ events: [historyEvent(1, { occurredAt: "2026-03-01T23:30:00Z", utcOffset: 10800, localDate: "2026-03-02" })], next: null });
    await flush();
    const time = page.querySelector("time")!;
    expect([text(time), time.title, time.dateTime, text(page.querySelector("h3"))]).toEqual(["02:30", "02:30:00 · UTC+03:00", "2026-03-01T23:30:00Z", "2 марта 2026 г."]);
  });
});
