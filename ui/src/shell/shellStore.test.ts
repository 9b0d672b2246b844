import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Entry, EntrySummary } from "../core/records";
import type { RequestType } from "../core/requests";
import { installBackend, settle, type FakeBackend } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";

type ShellModule = typeof import("./shellStore");
type Store = InstanceType<ShellModule["ShellStore"]>;

let backend: FakeBackend;
let shellModule: ShellModule;
let texts: typeof import("../core/texts").uiTexts;

beforeEach(async () => {
  backend = installBackend();
  vi.resetModules();
  shellModule = await import("./shellStore");
  texts = (await import("../core/texts")).uiTexts;
});

afterEach(() => {
  vi.useRealTimers();
  removeShell();
  document.documentElement.removeAttribute("data-locking");
  document.body.innerHTML = "";
});

const entryA: Entry = {
  id: "0b7f3f0e-7d2a-4d8e-9a51-1c1f7f0a0a01",
  date: "2024-05-01",
  title: "Первая",
  document: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "текст" }] }] },
  favorite: false,
  deleted: false,
  createdAt: "2024-05-01T08:00:00+00:00",
  updatedAt: "2024-05-01T08:00:00+00:00",
  revision: 3,
};
const entryB: Entry = { ...entryA, id: "0b7f3f0e-7d2a-4d8e-9a51-1c1f7f0a0a02", title: "Вторая", revision: 1 };

function summary(entry: Entry): EntrySummary {
  const { id, date, title, favorite, deleted, updatedAt } = entry;
  return { id, date, title, excerpt: "текст", favorite, deleted, updatedAt };
}

const confirmed = { opaque: false, lastEntry: entryA.id, recoveryConfirmed: true };

function newStore(): Store {
  const store = new shellModule.ShellStore();
  store.mount();
  return store;
}

/** A store on the journal screen with entry A open and every read answered at once. */
async function openJournal(): Promise<Store> {
  backend
    .answer("status", { exists: true, unlocked: true })
    .answer("settings", confirmed)
    .answer("list", [summary(entryA), summary(entryB)])
    .answer("get", (request: Record<string, unknown>) => (request.id === entryA.id ? entryA : entryB))
    .answer("dailyBackup", true)
    .answer("setSettings", true);
  const store = newStore();
  await store.start();
  await settle();
  expect(store.getSnapshot().screen).toBe("journal");
  expect(store.diary.getSnapshot().currentEntry?.id).toBe(entryA.id);
  return store;
}

/** Leaves entry A dirty, with its save waiting. */
function editTitle(store: Store, title = "Первая, правка"): void {
  store.diary.updateEntry({ title });
}

const saved = (entry: Entry, revision: number): Entry => ({ ...entry, revision, updatedAt: "2024-05-02T10:00:00+00:00" });

describe("start", () => {
  it.each([
    ["an existing locked vault", { exists: true, unlocked: false }, "locked"],
    ["no vault yet", { exists: false, unlocked: false }, "create"],
  ] as const)("goes from loading to the screen for %s", async (_name, status, screen) => {
    const store = newStore();
    const started = store.start();
    expect(store.getSnapshot().screen).toBe("loading");
    backend.next("status").resolve(status);
    await started;
    expect(store.getSnapshot().screen).toBe(screen);
    expect(backend.types()).toEqual(["status"]);
  });

  it("sends status once however often it is started", async () => {
    const store = newStore();
    void store.start();
    void store.start();
    expect(backend.types()).toEqual(["status"]);
  });

  it.each([
    ["a pending key", "aaaaaaaa-bbbbbbbb-cccccccc-dddddddd-eeeeeeee-ffffffff-00000000-11111111", "aaaaaaaa-bbbbbbbb-cccccccc-dddddddd-eeeeeeee-ffffffff-00000000-11111111"],
    ["no pending key", null, ""],
  ])("shows the recovery screen for an open vault with an unconfirmed key and %s", async (_name, pending, shown) => {
    backend
      .answer("status", { exists: true, unlocked: true })
      .answer("settings", { opaque: false, lastEntry: null, recoveryConfirmed: false })
      .answer("pendingRecovery", pending);
    const store = newStore();
    await store.start();
    expect(store.getSnapshot()).toMatchObject({ screen: "recovery", recoveryKeyText: shown });
    expect(backend.types()).toEqual(["status", "settings", "pendingRecovery"]);
  });

  it.each<[RequestType, string]>([
    ["status", "Хранилище недоступно"],
    ["settings", "Операция прервана"],
    ["list", "Дневник заблокирован"],
  ])("shows the locked screen with the text when %s fails", async (failing, text) => {
    backend
      .answer("status", { exists: true, unlocked: true })
      .answer("settings", confirmed)
      .answer("list", [])
      .answer(failing, () => Promise.reject(text));
    const store = newStore();
    await store.start();
    expect(store.getSnapshot()).toMatchObject({ screen: "locked", error: text });
  });
});

describe("afterUnlock", () => {
  const deletedA = { ...entryA, deleted: true };
  it.each([
    ["the remembered entry", entryA.id, () => entryA, entryA.id, [entryA.id]],
    ["the first listed entry when the remembered one is deleted", entryA.id, (id: unknown) => (id === entryA.id ? deletedA : entryB), entryB.id, [entryA.id, entryB.id]],
    ["the first listed entry when the remembered one cannot be read", entryA.id, (id: unknown) => (id === entryA.id ? Promise.reject("Не удалось выполнить операцию с хранилищем") : entryB), entryB.id, [entryA.id, entryB.id]],
    ["the first listed entry without a remembered one", null, () => entryB, entryB.id, [entryB.id]],
  ])("opens %s", async (_name, lastEntry, get, opened, reads) => {
    backend
      .answer("status", { exists: true, unlocked: true })
      .answer("settings", { ...confirmed, lastEntry })
      .answer("list", [summary(entryB), summary(entryA)])
      .answer("get", (request: Record<string, unknown>) => get(request.id))
      .answer("dailyBackup", true);
    const store = newStore();
    await store.start();
    await settle();
    expect(store.diary.getSnapshot().currentEntry?.id).toBe(opened);
    expect(backend.requests().filter((request) => request.type === "get").map((request) => request.id)).toEqual(reads);
    expect(backend.requests()[2]).toEqual({ type: "list", query: "", filter: "all", date: "", offset: 0 });
    expect(backend.types().at(-1)).toBe("dailyBackup");
    expect(store.diary.autosave.current?.id).toBe(opened);
  });

  it("shows the empty canvas for an empty journal and marks a full first page as having more", async () => {
    const page = Array.from({ length: 60 }, (_, index) => ({ ...summary(entryB), id: `id-${index}` }));
    for (const [rows, more, open] of [[[], false, null], [page, true, "id-0"]] as const) {
      backend
        .answer("status", { exists: true, unlocked: true })
        .answer("settings", { ...confirmed, lastEntry: null })
        .answer("list", [...rows])
        .answer("get", { ...entryB, id: "id-0" })
        .answer("dailyBackup", true);
      const store = newStore();
      await store.start();
      expect(store.diary.getSnapshot()).toMatchObject({ hasMore: more });
      expect(store.diary.getSnapshot().currentEntry?.id ?? null).toBe(open);
    }
  });

  it("shows the text of a failed automatic copy instead of the back end's", async () => {
    backend
      .answer("status", { exists: true, unlocked: true })
      .answer("settings", { ...confirmed, lastEntry: null })
      .answer("list", []);
    const store = newStore();
    await store.start();
    backend.next("dailyBackup").reject("Путь ежедневной копии занят другим или повреждённым файлом");
    await settle();
    expect(store.getSnapshot()).toMatchObject({ screen: "journal", error: texts.backupFail });
  });

  it("drops everything when the vault locks while it reads", async () => {
    backend.answer("status", { exists: true, unlocked: true });
    const store = newStore();
    const started = store.start();
    await settle();
    store.onVaultLocked();
    backend.next("settings").resolve(confirmed);
    await started;
    expect(store.getSnapshot()).toMatchObject({ screen: "locked", error: "" });
    expect(backend.types()).toEqual(["status", "settings"]);
  });

  it("leaves an entry that the user opened meanwhile open", async () => {
    backend
      .answer("status", { exists: true, unlocked: true })
      .answer("settings", confirmed)
      .answer("list", [summary(entryA)])
      .answer("dailyBackup", true);
    const store = newStore();
    const started = store.start();
    await settle();
    await store.diary.createEntry();
    backend.next("get").resolve(entryA);
    await started;
    expect(store.diary.getSnapshot().currentEntry?.revision).toBe(0);
    expect(backend.types().at(-1)).toBe("dailyBackup");
  });
});

describe("the start screens' requests", () => {
  it("creates, shows the key, confirms it and opens the journal", async () => {
    backend.answer("status", { exists: false, unlocked: false });
    const store = newStore();
    await store.start();
    const key = "01234567-89abcdef-01234567-89abcdef-01234567-89abcdef-01234567-89abcdef";

    const creating = store.submitCreate("правильный пароль");
    expect(store.getSnapshot().busy).toBe(true);
    expect(backend.next("create").request).toEqual({ type: "create", password: "правильный пароль" });
    backend.next("create").resolve({ recoveryKey: key });
    await creating;
    expect(store.getSnapshot()).toMatchObject({ screen: "recovery", recoveryKeyText: key, busy: false });

    backend
      .answer("confirmRecovery", true)
      .answer("settings", { ...confirmed, lastEntry: null })
      .answer("list", [])
      .answer("dailyBackup", true);
    await store.submitRecoveryKey(key.toUpperCase());
    expect(backend.requests().find((request) => request.type === "confirmRecovery")).toEqual({
      type: "confirmRecovery",
      key: key.toUpperCase(),
    });
    expect(store.getSnapshot()).toMatchObject({ screen: "journal", recoveryKeyText: "" });
  });

  it.each([
    ["create", (store: Store) => store.submitCreate("короткий"), "Используйте пароль не короче 10 символов", "create"],
    ["unlock", (store: Store) => store.submitUnlock("неверный", false), "Неверный пароль или ключ. Возможно, хранилище повреждено.", "locked"],
  ] as const)("keeps the screen and shows the refusal of %s", async (type, submit, text, screen) => {
    backend.answer("status", { exists: screen === "locked", unlocked: false }).answer(type, () => Promise.reject(text));
    const store = newStore();
    await store.start();
    await submit(store);
    expect(store.getSnapshot()).toMatchObject({ screen, error: text, busy: false });
  });

  it("unlocks with the recovery key and clears the previous error first", async () => {
    backend.answer("status", { exists: true, unlocked: false });
    const store = newStore();
    await store.start();
    backend.answer("unlock", () => Promise.reject("Неверный пароль или ключ. Возможно, хранилище повреждено."));
    await store.submitUnlock("первый", false);
    backend.hold("unlock");
    const unlocking = store.submitUnlock("ключ", true);
    expect(store.getSnapshot().error).toBe("");
    expect(backend.next("unlock").request).toEqual({ type: "unlock", credential: "ключ", recovery: true });
    backend.answer("settings", { ...confirmed, lastEntry: null }).answer("list", []).answer("dailyBackup", true);
    backend.next("unlock").resolve(true);
    await unlocking;
    expect(store.getSnapshot().screen).toBe("journal");
  });
});

describe("the lock handshake", () => {
  it("hides the page at once, lets the running save finish, then asks for the automatic lock", async () => {
    const store = await openJournal();
    backend.hold("list");
    editTitle(store);
    void store.flushAll();
    await settle();
    expect(backend.next("save").request).toMatchObject({ entry: { id: entryA.id, revision: 3 } });

    store.onVaultLockRequest(true);
    expect(document.documentElement.getAttribute("data-locking")).toBe("true");
    await settle();
    expect(backend.types()).not.toContain("lock");

    backend.next("save").resolve(saved(entryA, 4));
    await settle();
    expect(backend.requests().at(-1)).toEqual({ type: "lock", automatic: true });

    backend.emit("vault-locked");
    store.onVaultLocked();
    expect(document.documentElement.hasAttribute("data-locking")).toBe(false);
    // The list reload that the save started answers after the reset: it changes nothing.
    backend.next("list").resolve([summary(entryA)]);
    await settle();
    expect(store.diary.getSnapshot()).toMatchObject({ currentEntry: null, listRows: [] });
    expect(store.getSnapshot().screen).toBe("locked");
  });

  it.each<[string, "save" | "get" | "list"]>([
    ["a save", "save"],
    ["an entry read", "get"],
    ["a list reload", "list"],
  ])("drops %s that answers after the back end locked by itself", async (_name, type) => {
    const store = await openJournal();
    backend.hold(type);
    if (type === "save") {
      editTitle(store);
      store.onVaultLockRequest(true);
    } else if (type === "get") {
      void store.diary.createEntry();
      await settle();
      void store.afterUnlock();
    } else {
      void store.diary.reloadEntryList();
    }
    await settle();
    const pending = backend.next(type);
    store.onVaultLocked();
    pending.resolve(type === "list" ? [summary(entryB)] : saved(entryB, 9));
    await settle();
    expect(store.diary.getSnapshot()).toMatchObject({ currentEntry: null, listRows: [], saveStatus: "draft" });
    expect(store.diary.autosave.current).toBeNull();
    expect(backend.types()).not.toContain("lock");
  });

  it.each([
    [true, true],
    [false, false],
    [null, false],
    ["true", false],
  ])("sends lock even when the flush fails (payload %j gives automatic %s)", async (payload, automatic) => {
    const store = await openJournal();
    backend.answer("save", () => Promise.reject("Запись изменилась. Откройте её заново перед сохранением."));
    editTitle(store);
    store.onVaultLockRequest(payload);
    await settle();
    expect(backend.requests().at(-1)).toEqual({ type: "lock", automatic });
    expect(store.getSnapshot().error).toBe("");
  });

  it("does not close when the flush fails, and shows why", async () => {
    const store = await openJournal();
    const conflict = "Запись изменилась. Откройте её заново перед сохранением.";
    backend.answer("save", () => Promise.reject(conflict));
    editTitle(store);
    await store.onCloseRequest();
    expect(backend.types()).not.toContain("close");
    expect(store.getSnapshot().error).toBe(conflict);

    backend.answer("save", saved(entryA, 4)).answer("close", true);
    await store.onCloseRequest();
    expect(backend.types().at(-1)).toBe("close");
  });
});

describe("the manual lock", () => {
  it("saves, locks and resets: the filter stays, query, date, entry and messages go", async () => {
    const store = await openJournal();
    store.diary.chooseFilter("trash");
    store.diary.setQuery("море");
    store.diary.setDateFilter("2024-05-01");
    store.showNotice("Настройка сохранена");
    store.setNavOpen(false);
    editTitle(store);
    backend.answer("save", saved(entryA, 4));
    const locking = store.lockNow();
    await settle();
    backend.next("lock").resolve(true);
    await locking;

    expect(backend.requests().find((request) => request.type === "lock")).toEqual({ type: "lock" });
    expect(backend.types().indexOf("save")).toBeLessThan(backend.types().indexOf("lock"));
    expect(store.getSnapshot()).toMatchObject({ screen: "locked", error: "", notice: "", navOpen: false, workspaceView: "diary" });
    expect(store.diary.getSnapshot()).toMatchObject({
      listFilter: "trash",
      searchQuery: "",
      dateFilter: "",
      currentEntry: null,
      listRows: [],
    });
  });

  it.each<[string, RequestType, string]>([
    ["the flush", "save", "Заголовок длиннее 300 символов"],
    ["the lock", "lock", "Хранилище недоступно"],
  ])("keeps the screen and the entry when %s fails", async (_name, failing, text) => {
    const store = await openJournal();
    backend.answer("save", saved(entryA, 4)).answer(failing, () => Promise.reject(text));
    editTitle(store);
    await store.lockNow();
    expect(store.getSnapshot()).toMatchObject({ screen: "journal", error: text });
    expect(store.diary.getSnapshot().currentEntry?.id).toBe(entryA.id);
    expect(backend.types().includes("lock")).toBe(failing === "lock");
  });
});

describe("restore", () => {
  it.each([
    ["before", true],
    ["after", false],
  ])("resets first and only then shows its notice, the back end's event coming %s the answer", async (_when, eventFirst) => {
    vi.useFakeTimers();
    backend.answer("status", { exists: true, unlocked: false });
    const store = newStore();
    await store.start();
    store.openModal("restore");
    const restoring = store.restoreBackup("пароль копии", false);
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.next("restore").request).toEqual({ type: "restore", credential: "пароль копии", recovery: false });
    if (eventFirst) store.onVaultLocked();
    backend.next("restore").resolve(true);
    await restoring;
    if (!eventFirst) store.onVaultLocked();
    // A reset by the late event would clear the notice; only the first ordering keeps it.
    expect(store.getSnapshot()).toMatchObject({ screen: "locked", openModal: null });
    if (eventFirst) {
      expect(store.getSnapshot().notice).toBe(texts.restoreDone);
      await vi.advanceTimersByTimeAsync(6499);
      expect(store.getSnapshot().notice).toBe(texts.restoreDone);
      await vi.advanceTimersByTimeAsync(1);
      expect(store.getSnapshot().notice).toBe("");
    }
  });

  it("leaves the modal open when the archive dialog is cancelled", async () => {
    backend.answer("status", { exists: true, unlocked: false }).answer("restore", null);
    const store = newStore();
    await store.start();
    store.openModal("restore");
    await store.restoreBackup("пароль", true);
    expect(store.getSnapshot()).toMatchObject({ openModal: "restore", notice: "", error: "" });
  });
});

describe("settings writes", () => {
  it("sends quick patches in order, each with the newest copy, and shows a failure", async () => {
    const store = await openJournal();
    backend.hold("setSettings");
    store.saveSettingsPatch({ keyboardVisible: true });
    await settle();
    store.saveSettingsPatch({ keyboardWidth: 420 });
    expect(store.uiSettings).toMatchObject({ keyboardVisible: true, keyboardWidth: 420 });
    expect(backend.waiting("setSettings")).toHaveLength(1);
    backend.next("setSettings").reject("Неверные настройки");
    await settle();
    expect(store.getSnapshot().error).toBe("Неверные настройки");
    const writes = backend.requests().filter((request) => request.type === "setSettings");
    expect(writes.map((request) => request.value)).toEqual([
      { ...confirmed, keyboardVisible: true },
      { ...confirmed, keyboardVisible: true, keyboardWidth: 420 },
    ]);
  });

  it("does not show a failure that comes after a lock", async () => {
    const store = await openJournal();
    backend.hold("setSettings");
    store.saveSettingsPatch({ keyboardHeight: 200 });
    await settle();
    store.resetToLocked();
    backend.next("setSettings").reject("Дневник заблокирован");
    await settle();
    expect(store.getSnapshot().error).toBe("");
    // The copy survives the reset.
    expect(store.uiSettings.keyboardHeight).toBe(200);
  });

  it("remembers an entry saved by autosave as the last one", async () => {
    const store = await openJournal();
    await store.diary.createEntry();
    const draft = store.diary.getSnapshot().currentEntry as Entry;
    store.diary.updateEntry({ title: "Новая" });
    backend.answer("save", (request: Record<string, unknown>) => saved(request.entry as Entry, 1));
    await store.flushAll();
    await settle();
    expect(backend.requests().filter((request) => request.type === "setSettings").at(-1)).toEqual({
      type: "setSettings",
      value: { ...confirmed, lastEntry: draft.id },
    });
    expect(store.diary.getSnapshot().currentEntry).toMatchObject({ id: draft.id, revision: 1 });
  });
});

describe("the journal screen's timers and views", () => {
  it("saves before the periodic copy and reports a failure of either with the page's own text", async () => {
    const store = await openJournal();
    backend.answer("save", saved(entryA, 4));
    editTitle(store);
    await store.periodicBackup();
    expect(backend.types().slice(-3)).toEqual(["save", "list", "dailyBackup"]);

    backend.answer("save", () => Promise.reject("Вложение недоступно"));
    editTitle(store, "ещё");
    const before = backend.types().filter((type) => type === "dailyBackup").length;
    await store.periodicBackup();
    expect(store.getSnapshot().error).toBe(texts.backupFail);
    expect(backend.types().filter((type) => type === "dailyBackup")).toHaveLength(before);
  });

  it("stays in the diary when the flush before the switch fails", async () => {
    const store = await openJournal();
    backend.answer("save", () => Promise.reject("Запись изменилась. Откройте её заново перед сохранением."));
    editTitle(store);
    store.setFocusMode(true);
    await store.showPlanner();
    expect(store.getSnapshot()).toMatchObject({ workspaceView: "diary", focusMode: true });
    expect(store.getSnapshot().error).toBe("Запись изменилась. Откройте её заново перед сохранением.");

    backend.answer("save", saved(entryA, 4));
    await store.showPlanner();
    expect(store.getSnapshot()).toMatchObject({ workspaceView: "planner", focusMode: false });
    await store.showDiary();
    expect(store.getSnapshot().workspaceView).toBe("diary");
  });

  it("flushes the planner board only while the planner is shown", async () => {
    const store = await openJournal();
    const planner = { create: vi.fn(), focusSearch: vi.fn(), flush: vi.fn(() => Promise.resolve()) };
    store.planner = planner;
    await store.flushAll();
    expect(planner.flush).not.toHaveBeenCalled();
    await store.showPlanner();
    await store.flushAll();
    expect(planner.flush).toHaveBeenCalledTimes(1);
  });
});

describe("shortcuts", () => {
  function key(init: KeyboardEventInit): KeyboardEvent {
    return new KeyboardEvent("keydown", { cancelable: true, bubbles: true, ...init });
  }

  it.each([
    ["Ctrl+N in the diary opens a new draft", { key: "n", ctrlKey: true }, "diary", false, true, "draft"],
    ["Meta+N with a dialog open still acts", { key: "N", metaKey: true, shiftKey: true }, "diary", true, true, "draft"],
    ["Ctrl+N by the physical key on the Russian layout", { key: "т", code: "KeyN", ctrlKey: true }, "diary", false, true, "draft"],
    ["N without a modifier does nothing", { key: "n" }, "diary", false, false, null],
    ["Ctrl+N in the planner asks the board", { key: "n", ctrlKey: true }, "planner", false, true, "create"],
    ["Ctrl+K in the diary opens the sidebar and searches", { key: "k", ctrlKey: true }, "diary", false, true, "search"],
    ["Ctrl+K by the physical key on another layout", { key: "л", code: "KeyK", ctrlKey: true }, "diary", false, true, "search"],
    ["Ctrl+K with a dialog open does nothing", { key: "k", ctrlKey: true }, "diary", true, false, null],
    ["Ctrl+K in the planner asks the board", { key: "k", ctrlKey: true }, "planner", false, true, "focusSearch"],
    ["Escape leaves focus mode even with a dialog open", { key: "Escape" }, "diary", true, false, "unfocused"],
  ] as const)("%s", async (_name, init, view, dialog, prevented, effect) => {
    const store = await openJournal();
    const planner = { create: vi.fn(), focusSearch: vi.fn(), flush: () => Promise.resolve() };
    store.planner = planner;
    if (view === "planner") await store.showPlanner();
    store.setFocusMode(true);
    store.setNavOpen(false);
    const search = document.createElement("input");
    search.id = "search";
    document.body.append(search);
    if (dialog) document.body.append(Object.assign(document.createElement("dialog"), { open: true }));

    const event = key(init);
    store.handleShortcut(event);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await settle();

    expect(event.defaultPrevented).toBe(prevented);
    expect(store.diary.getSnapshot().currentEntry?.revision === 0).toBe(effect === "draft");
    expect(planner.create).toHaveBeenCalledTimes(effect === "create" ? 1 : 0);
    expect(planner.focusSearch).toHaveBeenCalledTimes(effect === "focusSearch" ? 1 : 0);
    expect(document.activeElement === search).toBe(effect === "search");
    if (effect === "search") expect(store.getSnapshot()).toMatchObject({ navOpen: true, focusMode: false });
    if (effect === "unfocused") expect(store.getSnapshot().focusMode).toBe(false);
    if (effect === null) expect(store.getSnapshot()).toMatchObject({ navOpen: false, focusMode: true });
  });

  it("does nothing when another handler took Ctrl+K first, and saves on Ctrl+S", async () => {
    const store = await openJournal();
    const taken = key({ key: "k", ctrlKey: true });
    taken.preventDefault();
    store.setNavOpen(false);
    store.handleShortcut(taken);
    expect(store.getSnapshot().navOpen).toBe(false);

    editTitle(store);
    const save = key({ key: "s", ctrlKey: true });
    store.handleShortcut(save);
    expect(save.defaultPrevented).toBe(true);
    await settle();
    expect(backend.next("save").request).toMatchObject({ entry: { title: "Первая, правка" } });
  });
});
