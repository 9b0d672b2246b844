// The diary view as the user sees it inside the whole page: the entry list,
// the open entry with its save state, the empty texts, the footer actions and
// the export modal.
import type { Editor } from "@tiptap/core";
import { act, createElement, useSyncExternalStore } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Entry, EntrySummary } from "../core/records";
import { installBackend, type FakeBackend, type Request } from "../testing/backend";
import { installDialogMethods } from "../testing/dialog";
import { removeShell } from "../testing/fakeShell";
import { click, fire, flush, get, render, text, typeInto, type Rendered } from "../testing/render";
import { conflictText, entryA, paragraphOf } from "./testEntries";

let backend: FakeBackend;
let page: Rendered | undefined;
let texts: typeof import("../core/texts").uiTexts;
let today: string;

beforeEach(async () => {
  installDialogMethods();
  backend = installBackend();
  vi.resetModules();
  texts = (await import("../core/texts")).uiTexts;
  today = (await import("../core/dates")).isoLocalDate();
});

afterEach(async () => {
  await page?.unmount();
  page = undefined;
  vi.useRealTimers();
  removeShell();
});

const conflict = conflictText;

const row = (id: string, date: string, extra: Partial<EntrySummary> = {}): EntrySummary => ({
  id,
  date,
  title: id,
  excerpt: `о ${id}`,
  favorite: false,
  deleted: false,
  updatedAt: `${date}T08:00:00+00:00`,
  ...extra,
});

const summaryA = row(entryA.id, entryA.date, { title: entryA.title });

function journal(rows: EntrySummary[], lastEntry: string | null = entryA.id): FakeBackend {
  return backend
    .answer("status", { exists: true, unlocked: true })
    .answer("settings", { opaque: false, lastEntry, recoveryConfirmed: true })
    .answer("list", rows)
    .answer("get", (request) => (request.id === entryA.id ? entryA : { ...entryA, id: String(request.id), title: String(request.id) }))
    .answer("dailyBackup", true)
    .answer("setSettings", true)
    .answer("touch", true);
}

async function startApp(): Promise<HTMLElement> {
  const { App } = await import("../shell/App");
  page = await render(App, {});
  await flush();
  return page.container;
}

const cards = (scope: ParentNode) => [...scope.querySelectorAll(".entry-card")];
const button = (scope: ParentNode, title: string) => get<HTMLButtonElement>(scope, `button[title="${title}"]`);
const saved = (request: Request): Entry => {
  const entry = request.entry as Entry;
  return { ...entryA, ...entry, revision: entry.revision + 1 };
};

describe("the entry list", () => {
  it("shows month headers, dates, stars, titles and excerpts, and marks the open entry", async () => {
    journal([
      row("сегодняшняя", today, { favorite: true }),
      summaryA,
      row("без-названия", "2024-05-01", { title: "", excerpt: "" }),
      row("апрельская", "2024-04-30"),
    ]);
    const app = await startApp();
    const list = get(app, ".entries-scroll");
    expect([...list.querySelectorAll(".month-label")].map(text)).toEqual([
      new Date(`${today}T12:00:00`).toLocaleDateString("ru-RU", { month: "long", year: "numeric" }),
      "май 2024 г.",
      "апрель 2024 г.",
    ]);
    expect(
      cards(list).map((card) => [text(card.querySelector("time")), text(card.querySelector("h3")), text(card.querySelector("p"))]),
    ).toEqual([
      [texts.today, "сегодняшняя", "о сегодняшняя"],
      ["1 мая", "Первая", `о ${entryA.id}`],
      ["1 мая", texts.untitled, "…"],
      ["30 апреля", "апрельская", "о апрельская"],
    ]);
    expect(cards(list).map((card) => card.querySelector(".entry-card-meta svg") !== null)).toEqual([true, false, false, false]);
    expect(cards(list).map((card) => card.classList.contains("current"))).toEqual([false, true, false, false]);
    expect(cards(list)[1].querySelector(".selected-bar")).not.toBeNull();
    expect(text(get(app, ".list-footer"))).toBe(`${texts.encrypted}4`);
    expect(app.querySelector(".load-more")).toBeNull();

    await click(cards(list)[3]);
    await flush();
    expect(backend.requests().filter((request) => request.type === "get").at(-1)).toEqual({ type: "get", id: "апрельская" });
    expect(cards(get(app, ".entries-scroll"))[3].classList.contains("current")).toBe(true);
    expect(backend.requests().filter((request) => request.type === "setSettings").at(-1)).toMatchObject({
      value: { lastEntry: "апрельская" },
    });
  });

  it("creates only the rows near the visible band and loads the next page from the more button", async () => {
    const rows = Array.from({ length: 60 }, (_, index) => row(`r${index}`, "2024-05-01"));
    journal(rows);
    vi.useFakeTimers();
    const app = await startApp();
    // The reload of the journal coming into view is done before the pages are counted.
    await act(async () => vi.advanceTimersByTimeAsync(180));
    const list = get(app, ".entries-scroll");
    // 700 px of view and 240 px on each side: the header slot and the next six rows.
    expect(cards(list).map((card) => text(card.querySelector("h3")))).toEqual(["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"]);
    expect((list.firstElementChild as HTMLElement).style.height).toBe(`${36 + 60 * 120 + 48}px`);
    expect(text(get(app, ".list-footer"))).toBe(`${texts.encrypted}60+`);

    // Scrolled to the end: the band reaches 240 px above the view.
    list.scrollTop = 36 + 60 * 120 + 48 - 700;
    await fire(list, new Event("scroll"));
    const shown = cards(list).map((card) => text(card.querySelector("h3")));
    expect(shown[0]).toBe("r52");
    expect(shown.at(-1)).toBe("r59");
    const more = get<HTMLButtonElement>(list, ".load-more");
    expect(text(more)).toBe(texts.more);
    expect(more.style.top).toBe(`${36 + 60 * 120}px`);

    backend.answer("list", [row("r60", "2024-04-02")]);
    await click(more);
    await flush();
    expect(backend.requests().at(-1)).toEqual({ type: "list", query: "", filter: "all", date: "", offset: 60 });
    expect(app.querySelector(".load-more")).toBeNull();
    expect(text(get(app, ".list-footer"))).toBe(`${texts.encrypted}61`);
  });

  it("searches 180 ms after typing, and goes back to the top for another scope", async () => {
    const rows = Array.from({ length: 30 }, (_, index) => row(`r${index}`, "2024-05-01"));
    journal(rows);
    vi.useFakeTimers();
    const app = await startApp();
    await act(async () => vi.advanceTimersByTimeAsync(180));
    const list = get(app, ".entries-scroll");
    list.scrollTop = 2000;
    await fire(list, new Event("scroll"));
    const lists = () => backend.requests().filter((request) => request.type === "list");
    const before = lists().length;

    const search = get<HTMLInputElement>(app, "#search");
    expect([search.placeholder, search.getAttribute("aria-label")]).toEqual([texts.search, texts.search]);
    await typeInto(search, "мо");
    await act(async () => vi.advanceTimersByTimeAsync(100));
    await typeInto(search, "море");
    await act(async () => vi.advanceTimersByTimeAsync(179));
    expect(lists()).toHaveLength(before);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(lists().slice(before)).toEqual([{ type: "list", query: "море", filter: "all", date: "", offset: 0 }]);
    expect(list.scrollTop).toBe(0);
    expect(text(cards(list)[0].querySelector("h3"))).toBe("r0");
  });

  it.each([
    ["no entries", {}, "Пока нет записей", ["emptyTitle", "emptyBody"], true],
    ["no match for a query", { query: "кит" }, "emptySearch", ["emptySearch", "emptySearchBody"], false],
    ["an empty day", { date: "2024-02-29" }, "Пока нет записей", ["emptySearch", "emptySearchBody"], false],
    ["an empty trash", { filter: "trash" }, "emptyTrash", ["emptyTrash", "emptyTrashBody"], false],
    ["no favourites", { filter: "favorites" }, "emptyFavorites", ["emptyFavorites", "emptyFavoritesBody"], false],
  ] as const)("says so for %s", async (_name, filters, listText, [title, body], offersNew) => {
    journal([], null);
    const app = await startApp();
    const shown = (key: string) => (key in texts ? texts[key as keyof typeof texts] : key);
    if ("filter" in filters) {
      const select = get<HTMLSelectElement>(app, 'select[aria-label="Раздел дневника"]');
      select.value = filters.filter;
      await fire(select, new Event("change", { bubbles: true }));
    }
    if ("query" in filters) await typeInto(get(app, "#search"), filters.query);
    if ("date" in filters) await typeInto(get(app, `input[aria-label="${texts.calendar}"]`), filters.date);
    expect(text(get(app, ".list-empty"))).toBe(shown(listText));
    expect(text(get(app, ".empty-canvas h2"))).toBe(shown(title));
    expect(text(get(app, ".empty-canvas h2 + p"))).toBe(shown(body));
    expect(app.querySelector(".empty-canvas button.primary") !== null).toBe(offersNew);
    expect(text(get(app, ".breadcrumb-date"))).toBe(texts.tagline);
  });

  it("shows the chosen date instead of the filter's name until it is cleared", async () => {
    journal([]);
    const app = await startApp();
    expect(text(get(app, ".list-filter > span"))).toBe(texts.all);
    expect(app.querySelector(`.list-filter button[title="${texts.clearDate}"]`)).toBeNull();
    await typeInto(get(app, `input[aria-label="${texts.calendar}"]`), "2024-03-08");
    expect(text(get(app, ".list-filter > span"))).toBe("8 марта");
    await click(button(app, texts.clearDate));
    expect(text(get(app, ".list-filter > span"))).toBe(texts.all);
  });
});

describe("the open entry", () => {
  it("shows its date, weekday, title, words and actions", async () => {
    journal([summaryA]);
    const app = await startApp();
    const date = get<HTMLInputElement>(app, 'input[aria-label="Дата записи"]');
    expect(date.value).toBe("2024-05-01");
    expect(text(get(app, ".weekday"))).toBe("среда");
    expect(text(get(app, ".breadcrumb-date"))).toBe("1 мая");
    const title = get<HTMLInputElement>(app, 'input[aria-label="Название записи"]');
    expect([title.value, title.maxLength, title.placeholder, title.getAttribute("spellcheck")]).toEqual(["Первая", 300, texts.titlePlaceholder, "false"]);
    expect(get(app, ".journal-prose").getAttribute("contenteditable")).toBe("true");
    expect(text(get(app, ".journal-footer"))).toBe(`${texts.private}3 слова`);
    const footerButtons = [...app.querySelectorAll(".journal-footer button")].map((element) => element.getAttribute("title"));
    expect(footerButtons).toEqual([texts.export, texts.delete, texts.settings]);
    expect(button(app, texts.favorites).classList.contains("active")).toBe(false);

    // A cleared date field changes nothing.
    await typeInto(date, "");
    expect(date.value).toBe("2024-05-01");
    expect(text(get(app, ".save-indicator"))).toBe(texts.saved);
  });

  it("follows the save state: saved, unsaved edits, saving, refused, saved again", async () => {
    journal([summaryA]);
    vi.useFakeTimers();
    const app = await startApp();
    const indicator = () => get(app, ".save-indicator");
    const state = () => [indicator().className, text(indicator()), indicator().title, indicator().querySelector("svg, .status-dot")?.tagName];
    expect(state()).toEqual(["save-indicator saved", texts.saved, texts.autosaveNote, "svg"]);

    await typeInto(get(app, 'input[aria-label="Название записи"]'), "Первая, правка");
    expect(state()).toEqual(["save-indicator dirty", texts.unsaved, texts.autosaveNote, "SPAN"]);
    await act(async () => vi.advanceTimersByTimeAsync(500));
    expect(state()).toEqual(["save-indicator saving", texts.saving, texts.autosaveNote, "SPAN"]);

    backend.next("save").reject(conflict);
    await flush();
    expect(state()).toEqual(["save-indicator error", texts.saveError, texts.retry, "svg"]);
    expect(text(get(app, ".toast.error"))).toBe(conflict);

    // A click tries again with the same edits and the same revision.
    backend.answer("save", saved);
    await click(indicator());
    await flush();
    const saves = backend.requests().filter((request) => request.type === "save");
    expect(saves.map((request) => (request.entry as Entry).revision)).toEqual([3, 3]);
    expect(saves[1]).toEqual(saves[0]);
    expect(state()).toEqual(["save-indicator saved", texts.saved, texts.autosaveNote, "svg"]);
  });

  it("counts the words again once typing pauses, and at once for another entry; the save takes the newest text", async () => {
    journal([summaryA, row("b", "2024-04-30")]).answer("save", saved);
    vi.useFakeTimers();
    const app = await startApp();
    const footer = () => text(get(app, ".journal-footer"));
    const editor = (get(app, ".journal-prose") as HTMLElement & { editor: Editor }).editor;
    expect(footer()).toBe(`${texts.private}3 слова`);

    // Typing word by word: the count stands while the keys come, then follows.
    for (const word of [" четыре", " пять", " шесть"]) {
      await act(async () => {
        editor.commands.insertContentAt(editor.state.doc.content.size - 1, word);
        await vi.advanceTimersByTimeAsync(100);
      });
    }
    expect(footer()).toBe(`${texts.private}3 слова`);
    await act(async () => vi.advanceTimersByTimeAsync(400));
    expect(footer()).toBe(`${texts.private}6 слов`);
    await flush();
    const saves = backend.requests().filter((request) => request.type === "save");
    expect(saves.map((request) => (request.entry as Entry).document)).toEqual([
      { type: "doc", content: [paragraphOf("три слова здесь четыре пять шесть")] },
    ]);

    // Another entry is counted as it opens.
    backend.answer("get", { ...entryA, id: "b", document: { type: "doc", content: [paragraphOf("одно")] } });
    await click(cards(app)[1]);
    await flush();
    expect(footer()).toBe(`${texts.private}1 слово`);
  });

  it("shows a new page until its first save", async () => {
    journal([], null);
    const app = await startApp();
    await click(get(app, ".empty-canvas button.primary"));
    await flush();
    expect(text(get(app, ".save-indicator"))).toBe(texts.draft);
    expect(get(app, ".save-indicator").className).toBe("save-indicator draft");
    expect(text(get(app, ".breadcrumb-date"))).toBe(new Date(`${today}T12:00:00`).toLocaleDateString("ru-RU", { day: "numeric", month: "long" }));
    // Never saved: no export and no trash.
    expect([...app.querySelectorAll(".journal-footer button")].map((element) => element.getAttribute("title"))).toEqual([texts.settings]);
    expect(text(get(app, ".journal-footer"))).toBe(`${texts.private}0 слов`);
  });

  it("in the trash: a banner, nothing editable, and restoring closes it", async () => {
    journal([]);
    backend.answer("get", { ...entryA, deleted: true, favorite: true });
    backend.answer("settings", { opaque: false, lastEntry: null, recoveryConfirmed: true });
    backend.answer("list", [{ ...summaryA, deleted: true }]);
    const app = await startApp();
    expect(text(get(app, ".trash-banner span"))).toBe(texts.trashBanner);
    expect(get<HTMLInputElement>(app, 'input[aria-label="Дата записи"]').disabled).toBe(true);
    expect(get<HTMLInputElement>(app, 'input[aria-label="Название записи"]').disabled).toBe(true);
    expect(get(app, ".journal-prose").getAttribute("contenteditable")).toBe("false");
    // No empty toolbar under the banner: it holds the PDF button alone.
    expect([...get(app, ".editor-tools").querySelectorAll("button")].map((element) => element.getAttribute("title"))).toEqual([
      texts.pdfDownload,
    ]);
    expect([...app.querySelectorAll(".journal-footer button")].map((element) => element.getAttribute("title"))).toEqual([texts.export, texts.settings]);
    const star = button(app, "Убрать из избранного");
    expect(star.classList.contains("active")).toBe(true);

    backend.answer("toggle", 4).answer("list", []);
    await click(get(app, ".trash-banner button"));
    await flush();
    expect(backend.requests().filter((request) => request.type === "toggle")).toEqual([
      { type: "toggle", id: entryA.id, field: "deleted", value: false },
    ]);
    expect(app.querySelector(".document")).toBeNull();
    expect(get(app, ".empty-canvas")).not.toBeNull();
  });

  it("stars and unstars the entry from the top bar", async () => {
    journal([summaryA]);
    backend.answer("toggle", 4);
    const app = await startApp();
    await click(button(app, texts.favorites));
    await flush();
    expect(button(app, "Убрать из избранного").classList.contains("active")).toBe(true);
    backend.answer("toggle", 5);
    await click(button(app, "Убрать из избранного"));
    await flush();
    expect(backend.requests().filter((request) => request.type === "toggle").map((request) => request.value)).toEqual([true, false]);
    expect(button(app, texts.favorites).classList.contains("active")).toBe(false);
  });

  it("flips the keyboard guide setting and the focus mode from the top bar", async () => {
    journal([summaryA]);
    const app = await startApp();
    const keyboard = button(app, texts.keyboardGuide);
    expect([keyboard.getAttribute("aria-expanded"), keyboard.getAttribute("aria-controls")]).toEqual(["false", "keyboard-guide"]);
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    await fire(keyboard, press);
    expect(press.defaultPrevented).toBe(true);
    await click(keyboard);
    await flush();
    // The list reload 180 ms after the view came up may have gone out meanwhile.
    expect(backend.requests().filter((request) => request.type === "setSettings").at(-1)).toMatchObject({
      value: { keyboardVisible: true },
    });
    expect(button(app, texts.keyboardGuide).className).toBe("icon-button active");

    await click(button(app, texts.focus));
    expect(get(app, ".workspace").classList.contains("focus-mode")).toBe(true);
    expect(app.querySelectorAll(`button[title="${texts.exitFocus}"]`)).toHaveLength(2);
    await click(get(app, `.breadcrumb button[title="${texts.exitFocus}"]`));
    expect(get(app, ".workspace").classList.contains("focus-mode")).toBe(false);
  });
});

describe("the export modal", () => {
  it("saves, asks the back end for a folder, and closes with a notice once written", async () => {
    journal([summaryA]);
    const app = await startApp();
    await click(button(app, texts.export));
    const dialog = get(app, "dialog");
    expect(text(get(dialog, "h2"))).toBe(texts.export);
    expect(text(get(dialog, ".modal-description"))).toBe(texts.exportExplain);
    expect(text(get(dialog, ".modal-actions .secondary"))).toBe(texts.cancel);

    // A cancelled folder dialog leaves the modal open.
    backend.answer("export", null);
    await click(get(dialog, ".modal-actions .primary"));
    await flush();
    expect(app.querySelector("dialog")).not.toBeNull();

    backend.hold("export");
    await click(get(dialog, ".modal-actions .primary"));
    expect(get<HTMLButtonElement>(dialog, ".modal-actions .primary").disabled).toBe(true);
    backend.next("export").resolve("/home/я/Первая");
    await flush();
    expect(app.querySelector("dialog")).toBeNull();
    expect(text(get(app, ".toast[role=status]"))).toBe(texts.exportDone);
    expect(backend.requests().filter((request) => request.type === "export")).toEqual([
      { type: "export", id: entryA.id },
      { type: "export", id: entryA.id },
    ]);
  });

  it("shows the back end's refusal and closes on cancel", async () => {
    journal([summaryA]).answer("export", () => Promise.reject("Дневник блокируется"));
    const app = await startApp();
    await click(button(app, texts.export));
    await click(get(app, "dialog .modal-actions .primary"));
    await flush();
    expect(text(get(app, ".toast.error"))).toBe("Дневник блокируется");
    await click(get(app, "dialog .modal-actions .secondary"));
    expect(app.querySelector("dialog")).toBeNull();
  });
});

describe("jumping to a fragment", () => {
  async function mountView() {
    const { ShellStore } = await import("../shell/shellStore");
    const { DiaryView } = await import("./DiaryView");
    journal([summaryA]);
    const store = new ShellStore();
    store.mount();
    await store.start();
    function Harness() {
      const shell = useSyncExternalStore(store.subscribe, store.getSnapshot);
      const diary = useSyncExternalStore(store.diary.subscribe, store.diary.getSnapshot);
      return createElement("div", { className: "workspace" }, createElement(DiaryView, { store, shell, diary }));
    }
    page = await render(Harness, {});
    await flush();
    return store;
  }

  function fragment(id: string) {
    const target = document.createElement("button");
    target.setAttribute("data-fragment", id);
    const scrolled = vi.fn();
    target.scrollIntoView = scrolled;
    const linked = document.createElement("span");
    linked.setAttribute("data-task-fragment", id);
    const animated = vi.fn();
    linked.animate = animated;
    return { target, linked, scrolled, animated };
  }

  it.each([
    [false, "smooth", 1],
    [true, "instant", 0],
  ])("scrolls to the fragment once it is shown (reduced motion %s)", async (reduced, behavior, flashes) => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: reduced && query === "(prefers-reduced-motion: reduce)" }));
    const store = await mountView();
    const id = "9c0e6a1e-2f55-4d7b-8f0d-3a4b5c6d7e8f";
    await act(async () => store.diary.jumpToFragment({ entryId: entryA.id, fragmentId: id }));
    await act(async () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
    // Not there yet: the target waits.
    expect(store.diary.getSnapshot().jumpTarget).toMatchObject({ fragmentId: id });

    const { target, linked, scrolled, animated } = fragment(id);
    document.body.append(target, linked);
    // A new entry object (here: the same entry read again) repeats the search.
    await act(async () => store.diary.showEntry({ ...entryA, id: "0b7f3f0e-7d2a-4d8e-9a51-1c1f7f0a0a09" }));
    await act(async () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
    expect(scrolled).toHaveBeenCalledWith({ block: "center", behavior });
    expect(document.activeElement).toBe(target);
    expect(animated).toHaveBeenCalledTimes(flashes);
    if (flashes > 0) {
      expect(animated).toHaveBeenCalledWith([{ backgroundColor: "#a896d944" }, { backgroundColor: "transparent" }], { duration: 1400 });
    }
    expect(store.diary.getSnapshot().jumpTarget).toBeNull();
    target.remove();
    linked.remove();
    vi.unstubAllGlobals();
  });
});
