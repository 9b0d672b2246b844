// The board's flows against a scripted back end: loads and the answers they
// drop, merges, moves with and without a filter, refused and failed changes,
// paging, the stored draft and the dialog's results.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Task } from "../core/records";
import { plannerTexts } from "../core/texts";
import { installBackend, settle, type FakeBackend } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";
import { card, changed, overview } from "../testing/planner";

type StoreModule = typeof import("./boardStore");
type Board = InstanceType<StoreModule["BoardStore"]>;

let backend: FakeBackend;
let module: StoreModule;

beforeEach(async () => {
  backend = installBackend();
  vi.resetModules();
  module = await import("./boardStore");
});

afterEach(() => {
  vi.useRealTimers();
  removeShell();
});

const ids = (tasks: { id: string }[]) => tasks.map((task) => task.id);
const board = (store: Board) => module.held(store.getSnapshot());
const sentChanges = () => backend.requests().filter((request) => request.type === "plannerChange").map((request) => request.change);

async function shown(tasks: Task[], fields: Parameters<typeof overview>[0] = {}): Promise<Board> {
  backend.answer("plannerOverview", overview(fields)).answer("plannerCards", tasks);
  const store = new module.BoardStore();
  store.show();
  await settle();
  backend.hold("plannerOverview").hold("plannerCards");
  return store;
}

describe("loading", () => {
  it("takes the overview with the cards of the selected list, and keeps the old state when a load fails", async () => {
    const store = await shown([card("a", null, 0)], { counts: { active: 1, archived: 0, deleted: 0 } });
    expect(board(store)).toMatchObject({ view: "active", revision: 7, tasks: [{ id: "a" }] });
    expect(backend.requests().find((request) => request.type === "plannerCards")).toEqual({ type: "plannerCards", view: "active", after: null });

    const load = store.loadBoard();
    backend.next("plannerOverview").reject("Не удалось сохранить Планер");
    backend.next("plannerCards").resolve([]);
    await load;
    expect(store.getSnapshot().error).toBe("Не удалось сохранить Планер");
    expect(ids(board(store)?.tasks ?? [])).toEqual(["a"]);
  });

  it("drops a load that a later load overtook, and every load once a merge came between", async () => {
    const store = await shown([card("a", null, 0)]);
    const first = store.loadBoard();
    const second = store.loadBoard();
    const [firstOverview, secondOverview] = backend.waiting("plannerOverview");
    const [firstCards, secondCards] = backend.waiting("plannerCards");
    secondOverview.resolve(overview({ revision: 20 }));
    secondCards.resolve([card("new", null, 0)]);
    await second;
    firstOverview.resolve(overview({ revision: 10 }));
    firstCards.resolve([card("old", null, 0)]);
    await first;
    expect(board(store)).toMatchObject({ revision: 20, tasks: [{ id: "new" }] });

    const third = store.loadBoard();
    store.mergeBoardResult(changed([card("m", null, 1)], { revision: 30 }));
    backend.next("plannerOverview").resolve(overview({ revision: 25 }));
    backend.next("plannerCards").resolve([]);
    await third;
    expect(board(store)).toMatchObject({ revision: 30 });
    expect(ids(board(store)?.tasks ?? [])).toEqual(["new", "m"]);
  });

  it("shows no state for another list until it has loaded, and drops everything once hidden", async () => {
    const store = await shown([card("a", null, 0)]);
    store.selectView("archived");
    expect(board(store)).toBeNull();
    backend.next("plannerOverview").resolve(overview());
    backend.next("plannerCards").resolve([card("x", "s2", 0, { archived: true })]);
    await settle();
    expect(board(store)).toMatchObject({ view: "archived", tasks: [{ id: "x" }] });

    const late = store.loadBoard();
    store.hide();
    backend.next("plannerOverview").resolve(overview({ revision: 99 }));
    backend.next("plannerCards").resolve([]);
    await late;
    expect(board(store)?.revision).toBe(7);
  });

  it("merges a change reply announced by the stage settings, and reloads for any other event", async () => {
    const store = await shown([card("a", null, 0)]);
    store.plannerUpdated(new CustomEvent("planner-updated", { detail: changed([card("a", "s1", 0)], { revision: 11 }) }));
    expect(board(store)).toMatchObject({ revision: 11, tasks: [{ id: "a", stageId: "s1" }] });
    expect(backend.waiting("plannerOverview")).toHaveLength(0);
    store.plannerUpdated(new CustomEvent("planner-updated", { detail: { revision: 12 } }));
    store.plannerUpdated(new Event("planner-updated"));
    expect(backend.waiting("plannerOverview")).toHaveLength(2);
  });
});

describe("moves", () => {
  it("sends nothing for a release over the card's own place, and one move otherwise", async () => {
    const store = await shown([card("a", "s1", 0), card("b", "s1", 1), card("c", "s1", 2)]);
    store.moveCard("b", "s1", "c");
    store.moveCard("c", "s1", null);
    store.moveCard("b", "s1", "b");
    store.moveCard("gone", "s1", null);
    expect(sentChanges()).toEqual([]);

    store.moveCard("c", "s1", "a");
    expect(store.getSnapshot()).toMatchObject({ saving: true, pendingMove: { id: "c", stage: "s1", before: "a" } });
    store.moveCard("a", null, null);
    expect(sentChanges()).toEqual([{ action: "move", id: "c", revision: 1, stage: "s1", before: "a" }]);

    backend.next("plannerChange").resolve(changed([card("c", "s1", 0, { revision: 2 }), card("a", "s1", 1), card("b", "s1", 2)]));
    await settle();
    expect(store.getSnapshot()).toMatchObject({ saving: false, pendingMove: null });
    expect(board(store)?.tasks.find((task) => task.id === "c")?.revision).toBe(2);
  });

  it("under a title search, a card dropped below the only visible one lands before the hidden ones", async () => {
    // The column's full order: A visible, B and C hidden by the search; D comes from the inbox.
    const tasks = [
      card("a", "s1", 0, { title: "Отчёт" }),
      card("b", "s1", 1, { title: "Звонок" }),
      card("c", "s1", 2, { title: "Письмо" }),
      card("d", null, 0, { title: "Отчёт за год" }),
    ];
    const store = await shown(tasks);
    store.setFilters({ assigneeId: null, query: "отчёт" });
    store.moveCard("d", "s1", null);
    expect(sentChanges()).toEqual([{ action: "move", id: "d", revision: 1, stage: "s1", before: "b" }]);
  });

  it("a failed move reloads the board before its text is shown, and the card returns to its place", async () => {
    const store = await shown([card("a", "s1", 0), card("b", "s1", 1)]);
    store.moveCard("b", "s1", "a");
    backend.next("plannerChange").reject("Позиция изменилась");
    await settle();
    expect(store.getSnapshot()).toMatchObject({ saving: true, pendingMove: { id: "b" } });
    backend.next("plannerOverview").resolve(overview());
    backend.next("plannerCards").resolve([card("a", "s1", 0), card("b", "s1", 1)]);
    await settle();
    expect(store.getSnapshot()).toMatchObject({ saving: false, pendingMove: null, error: "Позиция изменилась" });
    expect(ids(board(store)?.tasks ?? [])).toEqual(["a", "b"]);
  });

  it("while a draft is stored, only discarding it is sent", async () => {
    const store = await shown([card("a", "s1", 0, { archived: false })], { draftId: "d1", draftTitle: "Черновик" });
    store.moveCard("a", null, null);
    store.setCardFlag(card("a", "s1", 0), "deleted", true);
    store.startNewTask();
    await store.openTask(card("a", "s1", 0));
    expect(backend.types()).not.toContain("getPlannerTask");
    expect(store.getSnapshot().dialog).toBeNull();
    store.deleteDraft();
    expect(sentChanges()).toEqual([{ action: "draft", draft: null }]);
  });

  it("flush waits for the last change, failed or not, and drops an opening in flight", async () => {
    const store = await shown([card("a", "s1", 0)]);
    const opening = store.openTask(card("a", "s1", 0));
    store.setCardFlag(card("a", "s1", 0), "deleted", true);
    let flushed = false;
    const flush = store.flush().then(() => (flushed = true));
    await settle();
    expect(flushed).toBe(false);
    backend.next("plannerChange").reject("Задача не найдена");
    await settle();
    expect(flushed).toBe(true);
    await flush;
    backend.next("getPlannerTask").resolve({ ...card("a", "s1", 0), document: { type: "doc" } });
    await opening;
    expect(store.getSnapshot()).toMatchObject({ dialog: null, opening: false });
  });
});

describe("paging the archive and the trash", () => {
  const archived = (count: number, from = 0) =>
    Array.from({ length: count }, (_, index) => card(`a${String(from + index).padStart(3, "0")}`, "s2", 0, { archived: true }));

  it("asks for the page after the last card held, appends it, and reloads on an empty page", async () => {
    backend.answer("plannerOverview", overview({ counts: { active: 0, archived: 250, deleted: 0 } })).answer("plannerCards", archived(100));
    const store = new module.BoardStore();
    store.show();
    store.selectView("archived");
    await settle();
    backend.hold("plannerOverview").hold("plannerCards");

    const more = store.loadMoreCards();
    void store.loadMoreCards();
    expect(backend.waiting("plannerCards").map((call) => call.request)).toEqual([{ type: "plannerCards", view: "archived", after: "a099" }]);
    backend.next("plannerCards").resolve(archived(100, 100));
    await more;
    expect(board(store)?.tasks).toHaveLength(200);

    const empty = store.loadMoreCards();
    backend.next("plannerCards").resolve([]);
    await settle();
    expect(backend.waiting("plannerOverview")).toHaveLength(1);
    backend.next("plannerOverview").resolve(overview({ counts: { active: 0, archived: 3, deleted: 0 } }));
    backend.next("plannerCards").resolve(archived(3));
    await empty;
    expect(board(store)?.tasks).toHaveLength(3);
    await store.loadMoreCards();
    expect(backend.waiting("plannerCards")).toHaveLength(0);
  });
});

describe("the dialog", () => {
  it("opens a card read-only when it is archived, and refuses another draft than the overview names", async () => {
    const store = await shown([card("a", "s1", 0)]);
    const opening = store.openTask(card("a", "s1", 0));
    expect(store.getSnapshot().opening).toBe(true);
    backend.next("getPlannerTask").resolve({ ...card("a", "s2", 0, { archived: true, revision: 4 }), document: { type: "doc", content: [] } });
    await opening;
    expect(store.getSnapshot()).toMatchObject({ opening: false, dialog: { readOnly: true, recovered: false, initial: { id: "a", revision: 4 } } });
    store.dialogClosed();

    const draftStore = await shown([], { draftId: "d1" });
    const draft = draftStore.openTask();
    backend.next("getPlannerDraft").resolve({ id: "d2", title: "", document: {}, startDate: null, deadline: null, assigneeId: null, revision: 0 });
    await draft;
    expect(draftStore.getSnapshot()).toMatchObject({ dialog: null, error: plannerTexts.draftGone });
  });

  it("notes a saved task that the filter hides for 6 seconds, and a closed editable dialog forgets the stored draft", async () => {
    vi.useFakeTimers();
    const store = await shown([card("a", null, 0, { title: "Отчёт" })], { draftId: "n1", draftTitle: "Новая" });
    store.setFilters({ assigneeId: null, query: "отчёт" });
    store.mergeBoardResult(changed([], { draftId: null, draftTitle: null }));
    store.startNewTask();
    const id = store.getSnapshot().dialog?.initial.id ?? "";
    store.dialogSaved(changed([card(id, null, 1, { title: "Звонок" })]));
    expect(store.getSnapshot()).toMatchObject({ savedHidden: true, dialog: null });
    vi.advanceTimersByTime(module.savedHiddenMs);
    expect(store.getSnapshot().savedHidden).toBe(false);

    store.mergeBoardResult(changed([], { draftId: "d1", draftTitle: "Отчёт" }));
    const continued = store.openTask();
    backend.next("getPlannerDraft").resolve({ id: "d1", title: "Отчёт", document: {}, startDate: null, deadline: null, assigneeId: null, revision: 0 });
    await continued;
    expect(store.getSnapshot().dialog).toMatchObject({ recovered: true, readOnly: false });
    store.dialogClosed();
    expect(board(store)).toMatchObject({ draftId: null, draftTitle: null });
  });
});
