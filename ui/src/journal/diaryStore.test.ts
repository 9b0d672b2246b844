// The journal's flows against a scripted back end: the list and its paging,
// the search timer, opening and creating entries, favourites and the trash,
// saving while the user keeps typing, refused saves, jumps and exports.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Entry, EntrySummary } from "../core/records";
import { installBackend, settle, type FakeBackend, type Request } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";
import { conflictText, entryA, paragraphOf, summaryOf } from "./testEntries";

type ShellModule = typeof import("../shell/shellStore");
type Store = InstanceType<ShellModule["ShellStore"]>;

let backend: FakeBackend;
let shellModule: ShellModule;

beforeEach(async () => {
  backend = installBackend();
  vi.resetModules();
  shellModule = await import("../shell/shellStore");
});

afterEach(() => {
  vi.useRealTimers();
  removeShell();
});

const conflict = conflictText;
const para = paragraphOf;
const entryB: Entry = { ...entryA, id: "0b7f3f0e-7d2a-4d8e-9a51-1c1f7f0a0a02", title: "Вторая", revision: 1 };
const summary = (entry: Entry) => summaryOf(entry);

function page(count: number, from = 0): EntrySummary[] {
  return Array.from({ length: count }, (_, index) => ({ ...summary(entryB), id: `row-${from + index}` }));
}

const settings = { opaque: false, lastEntry: entryA.id, recoveryConfirmed: true };

/** What the back end stores for a save: revision + 1, as it was sent. */
const stored = (request: Request): Entry => {
  const sent = request.entry as Entry;
  return { ...entryA, ...sent, favorite: false, deleted: false, revision: sent.revision + 1, updatedAt: "2024-05-02T10:00:00+00:00" };
};

/** A store on the journal screen with entry A open; reads are answered at once, saves wait. */
async function openJournal(): Promise<Store> {
  backend
    .answer("status", { exists: true, unlocked: true })
    .answer("settings", settings)
    .answer("list", [summary(entryA), summary(entryB)])
    .answer("get", (request: Request) => (request.id === entryA.id ? entryA : entryB))
    .answer("dailyBackup", true)
    .answer("setSettings", true);
  const store = new shellModule.ShellStore();
  store.mount();
  await store.start();
  await settle();
  expect(store.diary.getSnapshot().currentEntry?.id).toBe(entryA.id);
  return store;
}

const sent = (type: string) => backend.requests().filter((request) => request.type === type);
const diaryOf = (store: Store) => store.diary.getSnapshot();

describe("the search timer", () => {
  it("loads the list once, 180 ms after the last change, with the query as typed", async () => {
    const store = await openJournal();
    vi.useFakeTimers();
    const before = sent("list").length;
    for (const query of ["м", "мо", "мор"]) {
      store.diary.setQuery(query);
      await vi.advanceTimersByTimeAsync(179);
    }
    expect(sent("list")).toHaveLength(before);
    store.diary.setDateFilter("2024-05-01");
    await vi.advanceTimersByTimeAsync(179);
    expect(sent("list")).toHaveLength(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent("list").slice(before)).toEqual([
      { type: "list", query: "мор", filter: "all", date: "2024-05-01", offset: 0 },
    ]);
  });

  it.each([
    ["choosing a filter empties query and date", (s: Store) => s.diary.chooseFilter("favorites"), { listFilter: "favorites", searchQuery: "", dateFilter: "" }],
    ["choosing a date keeps query and filter", (s: Store) => s.diary.setDateFilter("2024-04-30"), { listFilter: "trash", searchQuery: "сон", dateFilter: "2024-04-30" }],
    ["clearing the date keeps the query", (s: Store) => s.diary.setDateFilter(""), { listFilter: "trash", searchQuery: "сон", dateFilter: "" }],
  ])("%s", async (_name, act, filters) => {
    const store = await openJournal();
    vi.useFakeTimers();
    store.diary.chooseFilter("trash");
    store.diary.setQuery("сон");
    store.diary.setDateFilter("2024-05-01");
    await vi.advanceTimersByTimeAsync(180);
    const before = sent("list").length;
    act(store);
    expect(diaryOf(store)).toMatchObject(filters);
    await vi.advanceTimersByTimeAsync(180);
    expect(sent("list").slice(before)).toEqual([
      { type: "list", query: filters.searchQuery, filter: filters.listFilter, date: filters.dateFilter, offset: 0 },
    ]);
  });

  it("sends nothing when a choice changes nothing, and nothing after a lock", async () => {
    const store = await openJournal();
    vi.useFakeTimers();
    const before = sent("list").length;
    store.diary.chooseFilter("all");
    store.diary.setQuery("");
    await vi.advanceTimersByTimeAsync(500);
    expect(sent("list")).toHaveLength(before);
    store.diary.setQuery("к");
    store.resetToLocked();
    await vi.advanceTimersByTimeAsync(500);
    expect(sent("list")).toHaveLength(before);
  });

  it("takes only the newest answer and keeps the rows when a reload is refused", async () => {
    const store = await openJournal();
    backend.hold("list");
    void store.diary.reloadEntryList();
    void store.diary.reloadEntryList();
    const [older, newer] = backend.waiting("list");
    newer.resolve([summary(entryB)]);
    older.resolve(page(3));
    await settle();
    expect(diaryOf(store).listRows.map((row) => row.id)).toEqual([entryB.id]);

    vi.useFakeTimers();
    backend.answer("list", () => Promise.reject("Неверные параметры поиска"));
    store.diary.setQuery("x".repeat(501));
    await vi.advanceTimersByTimeAsync(180);
    expect(store.getSnapshot().error).toBe("Неверные параметры поиска");
    expect(diaryOf(store).listRows.map((row) => row.id)).toEqual([entryB.id]);
  });
});

describe("paging", () => {
  it("offers more only after a full page and appends the next page without repeating rows", async () => {
    const store = await openJournal();
    backend.answer("list", page(60));
    await store.diary.reloadEntryList();
    expect(diaryOf(store)).toMatchObject({ hasMore: true });

    // The next page overlaps the first by one row (an entry saved meanwhile moved down).
    backend.answer("list", [...page(1, 59), ...page(59, 60)]);
    await store.diary.loadMoreEntries();
    expect(sent("list").at(-1)).toEqual({ type: "list", query: "", filter: "all", date: "", offset: 60 });
    expect(diaryOf(store).listRows.map((row) => row.id)).toEqual(page(119).map((row) => row.id));
    expect(diaryOf(store).hasMore).toBe(true);

    backend.answer("list", page(10, 119));
    await store.diary.loadMoreEntries();
    expect(sent("list").at(-1)).toMatchObject({ offset: 119 });
    expect(diaryOf(store)).toMatchObject({ hasMore: false });
    expect(diaryOf(store).listRows).toHaveLength(129);
  });

  it("asks once while a page is loading and drops a page that comes after the filters changed", async () => {
    const store = await openJournal();
    backend.answer("list", page(60));
    await store.diary.reloadEntryList();
    backend.hold("list");
    const first = store.diary.loadMoreEntries();
    void store.diary.loadMoreEntries();
    expect(backend.waiting("list")).toHaveLength(1);
    store.diary.chooseFilter("trash");
    backend.next("list").resolve(page(60, 60));
    await first;
    expect(diaryOf(store)).toMatchObject({ listFilter: "trash", hasMore: true });
    expect(diaryOf(store).listRows).toHaveLength(60);
  });

  it("drops a page that comes after a reload, and keeps rows and more when a page is refused", async () => {
    const store = await openJournal();
    backend.answer("list", page(60));
    await store.diary.reloadEntryList();
    backend.hold("list");
    const more = store.diary.loadMoreEntries();
    void store.diary.reloadEntryList();
    backend.next("list").resolve(page(60, 60));
    await more;
    expect(diaryOf(store).listRows).toHaveLength(60);

    backend.next("list").resolve(page(60));
    await settle();
    backend.answer("list", () => Promise.reject("Не удалось выполнить операцию с хранилищем"));
    await store.runBusy(() => store.diary.loadMoreEntries());
    expect(store.getSnapshot().error).toBe("Не удалось выполнить операцию с хранилищем");
    expect(diaryOf(store)).toMatchObject({ hasMore: true });
    expect(diaryOf(store).listRows).toHaveLength(60);
  });
});

describe("opening and creating entries", () => {
  it("saves the open entry, reads the other, remembers it and clears the error", async () => {
    const store = await openJournal();
    backend.answer("save", stored);
    store.diary.updateEntry({ title: "Первая, правка" });
    store.showError("старая ошибка", store.turn());
    await store.diary.openEntry(entryB.id);
    expect(backend.types().slice(-4)).toEqual(["save", "list", "get", "setSettings"]);
    expect(sent("save").at(-1)).toMatchObject({ entry: { id: entryA.id, title: "Первая, правка", revision: 3 } });
    expect(diaryOf(store).currentEntry?.id).toBe(entryB.id);
    expect(store.uiSettings.lastEntry).toBe(entryB.id);
    expect(sent("setSettings").at(-1)).toEqual({ type: "setSettings", value: { ...settings, lastEntry: entryB.id } });
    expect(store.getSnapshot().error).toBe("");
    expect(store.diary.autosave.current?.id).toBe(entryB.id);
  });

  it("does not read the entry that is already open", async () => {
    const store = await openJournal();
    const reads = sent("get").length;
    await store.diary.openEntry(entryA.id);
    expect(sent("get")).toHaveLength(reads);
  });

  it("keeps the open entry when the read is refused, and lets the newest click win", async () => {
    const store = await openJournal();
    backend.answer("get", () => Promise.reject("Не удалось выполнить операцию с хранилищем"));
    await store.diary.openEntry(entryB.id);
    expect(diaryOf(store).currentEntry?.id).toBe(entryA.id);
    expect(store.getSnapshot().error).toBe("Не удалось выполнить операцию с хранилищем");

    backend.hold("get");
    const slow = store.diary.openEntry(entryB.id);
    await settle();
    const fast = store.diary.createEntry();
    backend.next("get").resolve(entryB);
    await Promise.all([slow, fast]);
    expect(diaryOf(store).currentEntry?.revision).toBe(0);
  });

  it("keeps a new entry made while the journal is still loading after the unlock, and its newer list", async () => {
    backend
      .answer("status", { exists: true, unlocked: true })
      .answer("settings", { ...settings, lastEntry: null })
      .answer("dailyBackup", true)
      .answer("setSettings", true)
      .answer("save", stored);
    const store = new shellModule.ShellStore();
    store.mount();
    const started = store.start();
    await settle();
    const first = backend.next("list");
    await store.diary.createEntry();
    store.diary.updateEntry({ date: "2024-05-01" });
    store.diary.updateEntry({ title: "Сразу" });
    const saving = store.flushAll();
    await settle();
    // The reload after the first save answers before the journal's first list does.
    const [, reload] = backend.waiting("list");
    reload.resolve([summary({ ...entryA, title: "Сразу" })]);
    await saving;
    first.resolve([]);
    await started;
    expect(diaryOf(store).currentEntry).toMatchObject({ date: "2024-05-01", title: "Сразу", revision: 1 });
    expect(diaryOf(store).listRows.map((row) => row.title)).toEqual(["Сразу"]);
  });

  it("never sends a new entry while it is empty, and saves it once it has content", async () => {
    const store = await openJournal();
    vi.useFakeTimers();
    await store.diary.createEntry();
    const draft = diaryOf(store).currentEntry as Entry;
    expect(draft).toMatchObject({ revision: 0, title: "", favorite: false, deleted: false });
    expect(diaryOf(store).saveStatus).toBe("draft");
    store.diary.updateEntry({ title: "   " });
    store.diary.updateEntry({ document: { type: "doc", content: [{ type: "paragraph" }] } });
    await vi.advanceTimersByTimeAsync(1000);
    await store.flushAll();
    expect(sent("save")).toHaveLength(0);
    expect(diaryOf(store).saveStatus).toBe("draft");

    backend.answer("save", stored);
    store.diary.updateEntry({ document: { type: "doc", content: [para("мысль")] } });
    expect(diaryOf(store).saveStatus).toBe("dirty");
    await vi.advanceTimersByTimeAsync(499);
    expect(sent("save")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent("save")).toEqual([
      { type: "save", entry: { id: draft.id, date: draft.date, title: "   ", document: { type: "doc", content: [para("мысль")] }, revision: 0 } },
    ]);
    expect(diaryOf(store)).toMatchObject({ saveStatus: "saved", currentEntry: { id: draft.id, revision: 1 } });
  });
});

describe("saving while the user writes", () => {
  it("keeps an edit made while a save is in flight and saves it next with the answered revision", async () => {
    const store = await openJournal();
    backend.hold("save");
    store.diary.updateEntry({ title: "раз" });
    const flushing = store.flushAll();
    await settle();
    expect(diaryOf(store).saveStatus).toBe("saving");
    store.diary.updateEntry({ title: "раз два" });
    expect(diaryOf(store).saveStatus).toBe("dirty");
    backend.next("save").resolve(stored(backend.next("save").request));
    await settle();
    // The running flush goes on with the edit made meanwhile.
    expect(backend.next("save").request).toMatchObject({ entry: { title: "раз два", revision: 4 } });
    expect(diaryOf(store).saveStatus).toBe("saving");
    backend.next("save").resolve(stored(backend.next("save").request));
    await flushing;
    expect(diaryOf(store)).toMatchObject({ saveStatus: "saved", currentEntry: { title: "раз два", revision: 5 } });
  });

  it("shows a refused save's text, keeps the edits and sends them again with the same revision", async () => {
    const store = await openJournal();
    vi.useFakeTimers();
    backend.answer("save", () => Promise.reject(conflict));
    store.diary.updateEntry({ title: "мой заголовок" });
    await vi.advanceTimersByTimeAsync(500);
    expect(store.getSnapshot().error).toBe(conflict);
    expect(diaryOf(store)).toMatchObject({ saveStatus: "error", currentEntry: { title: "мой заголовок", revision: 3 } });

    // Leaving the entry stops with the same text; nothing is reloaded or merged.
    await store.diary.openEntry(entryB.id);
    await store.diary.createEntry();
    expect(diaryOf(store).currentEntry).toMatchObject({ id: entryA.id, title: "мой заголовок" });
    await expect(store.flushAll()).rejects.toBe(conflict);
    expect(sent("save").map((request) => request.entry)).toEqual(
      Array(4).fill({ id: entryA.id, date: entryA.date, title: "мой заголовок", document: entryA.document, revision: 3 }),
    );
    expect(sent("get").filter((request) => request.id === entryB.id)).toHaveLength(0);
  });
});

describe("favourites and the trash", () => {
  it("saves a new entry with text first, then marks it, and the next save carries the toggle's revision", async () => {
    const store = await openJournal();
    await store.diary.createEntry();
    const draft = diaryOf(store).currentEntry as Entry;
    store.diary.updateEntry({ title: "Звезда" });
    backend.answer("save", stored).answer("toggle", 2);
    await store.diary.toggleEntryFlag("favorite", true);
    const types = backend.types();
    expect(types.indexOf("save")).toBeLessThan(types.indexOf("toggle"));
    expect(sent("toggle")).toEqual([{ type: "toggle", id: draft.id, field: "favorite", value: true }]);
    expect(diaryOf(store).currentEntry).toMatchObject({ id: draft.id, favorite: true, revision: 2 });
    expect(types.at(-1)).toBe("list");

    store.diary.updateEntry({ title: "Звезда, правка" });
    await store.flushAll();
    expect(sent("save").at(-1)).toMatchObject({ entry: { title: "Звезда, правка", revision: 2 } });
  });

  it("does nothing for an empty new entry or while another toggle runs", async () => {
    const store = await openJournal();
    backend.hold("toggle");
    void store.diary.toggleEntryFlag("favorite", true);
    await settle();
    await store.diary.toggleEntryFlag("deleted", true);
    expect(sent("toggle")).toHaveLength(1);
    backend.next("toggle").resolve(4);
    await settle();

    await store.diary.createEntry();
    await store.diary.toggleEntryFlag("favorite", true);
    expect(sent("toggle")).toHaveLength(1);
    expect(diaryOf(store).currentEntry).toMatchObject({ revision: 0, favorite: false });
  });

  it("moves the entry to the trash: editing stops meanwhile, the entry closes and the list reloads", async () => {
    const store = await openJournal();
    backend.hold("toggle");
    const trashing = store.diary.toggleEntryFlag("deleted", true);
    expect(diaryOf(store).trashing).toBe(true);
    await settle();
    // A flush waits for the toggle's answer.
    let flushed = false;
    void store.flushAll().then(() => (flushed = true));
    await settle();
    expect(flushed).toBe(false);
    const lists = sent("list").length;
    backend.next("toggle").resolve(4);
    await trashing;
    await settle();
    expect(flushed).toBe(true);
    expect(diaryOf(store)).toMatchObject({ trashing: false, currentEntry: null, saveStatus: "draft" });
    expect(sent("list")).toHaveLength(lists + 1);
  });

  it("restores from the trash: the entry closes and the trash list is loaded again", async () => {
    const store = await openJournal();
    store.diary.chooseFilter("trash");
    store.diary.showEntry({ ...entryB, deleted: true });
    backend.answer("toggle", 2).answer("list", []);
    await store.diary.toggleEntryFlag("deleted", false);
    expect(sent("toggle").at(-1)).toEqual({ type: "toggle", id: entryB.id, field: "deleted", value: false });
    expect(sent("list").at(-1)).toMatchObject({ filter: "trash", offset: 0 });
    expect(diaryOf(store)).toMatchObject({ currentEntry: null, listRows: [], trashing: false });
  });

  it("keeps the entry and its flags when the toggle is refused, or when the save before it is", async () => {
    const store = await openJournal();
    backend.answer("toggle", () => Promise.reject("Неверное действие"));
    await store.diary.toggleEntryFlag("deleted", true);
    expect(store.getSnapshot().error).toBe("Неверное действие");
    expect(diaryOf(store)).toMatchObject({ trashing: false, currentEntry: { id: entryA.id, deleted: false, revision: 3 } });

    backend.answer("save", () => Promise.reject(conflict));
    store.diary.updateEntry({ title: "правка" });
    await store.diary.toggleEntryFlag("favorite", true);
    expect(store.getSnapshot().error).toBe(conflict);
    expect(sent("toggle")).toHaveLength(1);
    expect(diaryOf(store).currentEntry).toMatchObject({ favorite: false, title: "правка" });
  });

  it("changes nothing when the vault locks before the toggle answers", async () => {
    const store = await openJournal();
    backend.hold("toggle");
    const trashing = store.diary.toggleEntryFlag("deleted", true);
    await settle();
    store.resetToLocked();
    backend.next("toggle").resolve(4);
    await trashing;
    expect(store.getSnapshot()).toMatchObject({ screen: "locked", error: "" });
    expect(diaryOf(store)).toMatchObject({ trashing: false, currentEntry: null });
  });
});

describe("jumping to a fragment", () => {
  it.each([
    ["an entry in the trash opens the trash", true, "trash"],
    ["any other entry opens all entries", false, "all"],
  ])("%s", async (_name, deleted, filter) => {
    const store = await openJournal();
    store.planner = { create: vi.fn(), focusSearch: vi.fn(), flush: () => Promise.resolve() };
    await store.showPlanner();
    store.diary.chooseFilter("favorites");
    backend.answer("get", { ...entryB, deleted });
    await store.diary.jumpToFragment({ entryId: entryB.id, fragmentId: "f1" });
    expect(store.getSnapshot().workspaceView).toBe("diary");
    expect(diaryOf(store)).toMatchObject({
      listFilter: filter,
      currentEntry: { id: entryB.id, deleted },
      jumpTarget: { entryId: entryB.id, fragmentId: "f1" },
    });
  });
});

describe("PDF and HTML export", () => {
  it("captures a copy of the entry once its image imports are done, and refuses once it is closed", async () => {
    const store = await openJournal();
    expect(store.diary.pdfName()).toBe("Первая");
    store.diary.updateEntry({ title: "" });
    expect(store.diary.pdfName()).toBe("2024-05-01");

    let finish = () => {};
    store.diary.trackImport(new Promise<void>((resolve) => (finish = resolve)));
    const capture = store.diary.capturePdf();
    let captured = false;
    void capture.then(() => (captured = true));
    await settle();
    expect(captured).toBe(false);
    finish();
    const result = await capture;
    expect(result).toEqual({ kind: "diary", title: "", metadata: ["01.05.2024"], document: entryA.document });
    expect(result.document).not.toBe(diaryOf(store).currentEntry?.document);

    store.diary.trackImport(new Promise<void>((resolve) => (finish = resolve)));
    const closed = store.diary.capturePdf();
    store.diary.showEntry(entryB);
    finish();
    await expect(closed).rejects.toThrow("Запись закрыта");
  });

  it("saves, then exports the open entry; a cancelled folder dialog is not done", async () => {
    const store = await openJournal();
    backend.answer("save", stored).answer("export", "/home/я/Документы/Первая");
    store.diary.updateEntry({ title: "Первая!" });
    expect(await store.diary.exportEntry()).toBe(true);
    expect(backend.types().indexOf("save")).toBeLessThan(backend.types().indexOf("export"));
    expect(sent("export")).toEqual([{ type: "export", id: entryA.id }]);

    backend.answer("export", null);
    expect(await store.diary.exportEntry()).toBe(false);
  });
});
