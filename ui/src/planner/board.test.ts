import { describe, expect, it } from "vitest";
import { card, changed, overview } from "../testing/planner";
import {
  applyPlannerFilters,
  dateBadge,
  filterSet,
  groupByStage,
  groupOf,
  insertionUnderFilter,
  mergePlannerChange,
  stepPlacement,
  type BoardState,
  type PlannerFilters,
} from "./board";

const ids = (tasks: { id: string }[]) => tasks.map((task) => task.id);

describe("filters", () => {
  const tasks = [
    card("a", null, 0, { title: "  Купить Хлеб ", assigneeId: "p1" }),
    card("b", null, 1, { title: "хлебница", assigneeId: null }),
    card("c", null, 2, { title: "Позвонить", assigneeId: "p2" }),
  ];

  it.each<[string, PlannerFilters, string[]]>([
    ["no filter", { assigneeId: null, query: "" }, ["a", "b", "c"]],
    ["a query of blanks is no filter", { assigneeId: null, query: "   " }, ["a", "b", "c"]],
    ["title contains the trimmed, lower-cased query", { assigneeId: null, query: " ХЛЕБ " }, ["a", "b"]],
    ["one assignee", { assigneeId: "p1", query: "" }, ["a"]],
    ["no assignee", { assigneeId: "none", query: "" }, ["b"]],
    ["both at once", { assigneeId: "p2", query: "хлеб" }, []],
  ])("%s", (_name, filters, expected) => {
    expect(ids(applyPlannerFilters(tasks, "active", filters))).toEqual(expected);
  });

  it("gives the card list itself when nothing filters, and filters only the active list", () => {
    expect(applyPlannerFilters(tasks, "active", { assigneeId: null, query: " " })).toBe(tasks);
    expect(applyPlannerFilters(tasks, "archived", { assigneeId: "p1", query: "x" })).toBe(tasks);
    expect(filterSet("deleted", { assigneeId: "p1", query: "" })).toBe(false);
  });
});

describe("groupByStage", () => {
  it("groups by stage, orders by position and breaks ties by id", () => {
    const groups = groupByStage([card("z", "s1", 2), card("b", "s1", 1), card("a", "s1", 1), card("i", null, 5), card("h", null, 0)]);
    expect(ids(groupOf(groups, "s1"))).toEqual(["a", "b", "z"]);
    expect(ids(groupOf(groups, null))).toEqual(["h", "i"]);
    expect(groupOf(groups, "s9")).toEqual([]);
  });
});

describe("mergePlannerChange", () => {
  const state = (view: BoardState["view"], tasks = [card("a", null, 0), card("b", "s1", 0)]): BoardState => ({ ...overview(), view, tasks });

  it.each<[string, BoardState, ReturnType<typeof card>[], string[]]>([
    ["a changed card keeps its place", state("active"), [card("a", "s1", 4, { revision: 2 })], ["a", "b"]],
    ["a new active task joins at the end", state("active"), [card("n", null, 1)], ["a", "b", "n"]],
    ["a trashed card leaves the active list", state("active"), [card("a", null, 0, { deleted: true })], ["b"]],
    ["the trash only loses a restored card", state("deleted", [card("a", null, 0, { deleted: true })]), [card("a", null, 0)], []],
    ["the archive takes no task it does not hold", state("archived", []), [card("x", "s2", 0, { archived: true })], []],
    ["a held archived card is replaced", state("archived", [card("x", "s2", 0, { archived: true })]), [card("x", "s2", 0, { archived: true, revision: 5 })], ["x"]],
  ])("%s", (_name, before, tasks, expected) => {
    const merged = mergePlannerChange(before, changed(tasks, { revision: 9 }));
    expect(ids(merged.tasks)).toEqual(expected);
    expect(merged.view).toBe(before.view);
    expect(merged.revision).toBe(9);
    expect("changed" in merged).toBe(false);
    for (const task of tasks) {
      const held = merged.tasks.find((each) => each.id === task.id);
      if (held !== undefined) expect(held).toBe(task);
    }
  });
});

describe("drop positions under a filter", () => {
  // The full column and the cards the filter leaves visible.
  const column = (order: string, visible: string) => {
    const full = [...order].map((id, position) => card(id, "s1", position));
    return { full, visible: full.filter((task) => visible.includes(task.id)) };
  };

  it.each<[string, string, string, string, string | null, string | null]>([
    // name, full order, visible ids, moved card, before given, before sent
    ["a visible before is sent unchanged", "AbcE", "AE", "D", "E", "E"],
    ["the end of the visible cards lands ahead of the hidden ones", "Abc", "A", "D", null, "b"],
    ["the moved card itself is last: anchor on the one before it", "AbcD", "AD", "D", null, "b"],
    ["the hidden card after the anchor is the moved card: skip it", "ADc", "A", "D", null, "c"],
    ["the moved card alone is visible: the end", "bcD", "D", "D", null, null],
    ["an empty visible column: the end", "bc", "", "D", null, null],
    ["the anchor is the last card of the column: the end", "bA", "A", "D", null, null],
  ])("%s", (_name, order, visible, moved, before, sent) => {
    const { full, visible: shown } = column(order, visible);
    expect(insertionUnderFilter(full, shown, moved, before)).toBe(sent);
  });

  it.each<[string, -1 | 1, string | null | undefined]>([
    ["a", -1, undefined],
    ["b", -1, "a"],
    ["b", 1, null],
    ["a", 1, "c"],
    ["c", 1, undefined],
  ])("%s moved %i goes before %s", (id, direction, before) => {
    expect(stepPlacement([card("a", "s1", 0), card("b", "s1", 1), card("c", "s1", 2)], id, direction)).toBe(before);
  });
});

describe("dateBadge", () => {
  const today = "2026-12-10";
  it.each<[string | null, string | null, boolean, string | null, boolean, string]>([
    [null, null, false, null, false, ""],
    ["2026-12-01", null, false, "Старт · 01.12.2026", false, "Старт: 01.12.2026"],
    [null, "2026-12-20", false, "20.12.2026", false, "Дедлайн: 20.12.2026"],
    ["2026-12-01", "2026-12-20", false, "01.12.2026 → 20.12.2026", false, "Старт: 01.12.2026 · Дедлайн: 20.12.2026"],
    ["2026-12-09", "2026-12-09", false, "Просрочено · 09.12.2026", true, "Старт: 09.12.2026 · Дедлайн: 09.12.2026"],
    [null, "2026-12-09", true, "09.12.2026", false, "Дедлайн: 09.12.2026"],
    [null, today, false, "10.12.2026", false, "Дедлайн: 10.12.2026"],
  ])("start %s, deadline %s, completed %s", (startDate, deadline, completed, text, overdue, title) => {
    const badge = dateBadge({ startDate, deadline }, today, completed);
    if (text === null) {
      expect(badge).toBeNull();
      return;
    }
    expect(badge).toEqual({ text, overdue, title, dateTime: deadline ?? startDate });
  });
});
