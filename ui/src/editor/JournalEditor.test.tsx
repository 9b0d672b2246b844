// The editor component in jsdom: its layout, the routing of keys, clicks and
// pastes, and the attachment views.
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocNode } from "../core/records";
import { installShell, removeShell, requestType, type FakeShell, type ShellCall } from "../testing/fakeShell";
import { click, fire, flush, get, render, submit, text, typeInto, type Rendered } from "../testing/render";
import { doc, firePaste, paragraph } from "./editorTestKit";
import { JournalEditor, type JournalEditorProps } from "./JournalEditor";

// The in-app flag is read once when the bridge loads.
vi.hoisted(() => {
  (window as { __odlInApp?: boolean }).__odlInApp = true;
});

let shell: FakeShell;
let view: Rendered | undefined;
let editor: Editor;
let changes: DocNode[];
let errors: string[];
let imports: Promise<void>[];

function answerWith(answers: Record<string, (call: ShellCall) => unknown>) {
  shell.answer((call) => {
    const answer = answers[String(requestType(call))];
    return answer ? answer(call) : true;
  });
}

async function mount(props: Partial<JournalEditorProps> = {}): Promise<Rendered> {
  const base: JournalEditorProps = {
    document: doc(paragraph("Первая строка")),
    editable: true,
    onChange: (next) => changes.push(next),
    onError: (message) => errors.push(message),
    onImport: (running) => imports.push(running),
    onReady: (instance) => (editor = instance),
    ...props,
  };
  view = await render(JournalEditor, base);
  await flush();
  return view;
}

async function rerender(props: JournalEditorProps) {
  await act(async () => view?.root.render(<JournalEditor {...props} />));
  await flush();
}

function paste(data: Record<string, string>, files: File[] = []): boolean {
  let consumed = false;
  act(() => {
    consumed = firePaste(editor, data, files);
  });
  return consumed;
}

function select(from: number, to = from) {
  act(() => {
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));
  });
}

async function key(init: KeyboardEventInit, target: EventTarget = editor.view.dom): Promise<boolean> {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  await fire(target, event);
  return event.defaultPrevented;
}

const toolbar = () => view?.container.querySelector(".editor-tools") ?? null;
const titles = (scope: ParentNode) => [...scope.querySelectorAll("button")].map((button) => button.title || text(button));
const image = (attrs: Record<string, unknown> = {}): DocNode => ({
  type: "image",
  attrs: { attachmentId: "0b6c1e2a-3d4f-4a5b-8c7d-9e0f1a2b3c4d", name: "фото.png", size: 10, mime: "image/png", widthPercent: 50, layout: "block", ...attrs },
});

beforeEach(() => {
  shell = installShell(() => true);
  changes = [];
  errors = [];
  imports = [];
});

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  removeShell();
  vi.useRealTimers();
});

describe("layout", () => {
  it("renders the toolbar groups and an accessible editable element", async () => {
    await mount();
    const prose = get(view!.container, ".journal-prose");
    expect([prose.getAttribute("aria-label"), prose.getAttribute("role"), prose.getAttribute("aria-multiline"), prose.getAttribute("spellcheck")]).toEqual([
      "Текст записи",
      "textbox",
      "true",
      "false",
    ]);
    const tools = toolbar()!;
    expect(tools.getAttribute("role")).toBe("toolbar");
    expect(tools.getAttribute("aria-label")).toBe("Инструменты записи");
    expect([...tools.children].map((child) => child.className)).toEqual([
      "tool-group",
      "tool-separator",
      "tool-group",
      "tool-separator",
      "tool-group",
    ]);
    const groups = tools.querySelectorAll(".tool-group");
    expect(titles(groups[0])).toEqual(["Добавить блок", "Перетащить текущий блок", "Переместить блок выше", "Переместить блок ниже"]);
    expect(titles(groups[1])).toEqual(["Чек-лист", "Жирный", "Курсив", "Зачёркнутый", "Выделите текст и выберите цвет маркера", "Ссылка"]);
    expect(titles(groups[2])).toEqual(["Фото или файл", "Отменить", "Повторить"]);
    for (const button of tools.querySelectorAll("button")) {
      expect(button.getAttribute("aria-label")).toBe(button.title === uiHint ? "Маркер текста" : button.title);
    }
    expect(get(groups[0], "[draggable=true]").title).toBe("Перетащить текущий блок");
  });

  it("shows no toolbar while read-only and switches editability without reporting a change", async () => {
    await mount({ editable: false });
    expect(toolbar()).toBeNull();
    expect(get(view!.container, ".journal-prose").getAttribute("contenteditable")).toBe("false");
    await rerender({ document: doc(paragraph("x")), editable: true, onChange: (next) => changes.push(next), onError: () => {} });
    expect(editor.isEditable).toBe(true);
    expect(toolbar()).not.toBeNull();
    expect(changes).toEqual([]);
  });

  it("keeps a read-only prop when the instance is switched to editable directly", async () => {
    await mount({ editable: false });
    act(() => editor.setEditable(true, false));
    await flush();
    expect(editor.isEditable).toBe(false);
    expect(changes).toEqual([]);
  });

  it("takes the document only at creation", async () => {
    await mount();
    await rerender({ document: doc(paragraph("Другой текст")), editable: true, onChange: () => {}, onError: () => {} });
    expect(editor.getText()).toBe("Первая строка");
  });

  it("reports the trailing paragraph that the first transaction adds after a last table or divider", async () => {
    await mount({ document: doc(paragraph("a"), { type: "timestampDivider", attrs: { date: "2024-02-29" } }) });
    expect(changes).toEqual([]);
    select(2);
    expect(changes.at(-1)?.content?.at(-1)).toEqual(paragraph());
  });

  it("shows the table tools while the cursor is in a table", async () => {
    await mount();
    expect(view!.container.querySelector(".table-tools")).toBeNull();
    await click(get(toolbar()!, "button[title='Добавить блок']"));
    await click([...view!.container.querySelectorAll("[role=menuitem]")].find((item) => text(item) === "Таблица 3 × 3")!);
    expect(titles(get(view!.container, ".table-tools"))).toEqual(["Добавить строку", "Добавить столбец", "Удалить таблицу"]);
    const table = changes.at(-1)?.content?.find((node) => node.type === "table");
    expect(table?.content).toHaveLength(3);
    expect(table?.content?.[0].content?.map((cell) => cell.type)).toEqual(["tableHeader", "tableHeader", "tableHeader"]);
    await click([...view!.container.querySelectorAll(".table-tools button")].find((button) => text(button) === "Удалить таблицу")!);
    expect(view!.container.querySelector(".table-tools")).toBeNull();
  });
});

const uiHint = "Выделите текст и выберите цвет маркера";

describe("the block menu", () => {
  const menu = () => view?.container.querySelector("[role=menu]") ?? null;

  it("opens on '/' at the start of an empty line only", async () => {
    await mount({ document: doc(paragraph("abc"), paragraph()) });
    select(3);
    await key({ key: "/" });
    expect(menu()).toBeNull();
    select(6);
    await key({ key: "/", ctrlKey: true });
    expect(menu()).toBeNull();
    await key({ key: "/" });
    expect(menu()?.getAttribute("aria-label")).toBe("Добавить блок");
    expect([...menu()!.querySelectorAll("[role=menuitem]")].map(text)).toEqual([
      "Текст",
      "Заголовок",
      "Подзаголовок",
      "Маркированный список",
      "Нумерованный список",
      "Чек-лист",
      "Цитата",
      "Разделитель",
      "Таблица 3 × 3",
      "Фото или файл",
    ]);
    await key({ key: "Escape" });
    expect(menu()).toBeNull();
  });

  it("removes the typed '/' when an item is chosen", async () => {
    await mount({ document: doc(paragraph()) });
    select(1);
    await key({ key: "/" });
    act(() => {
      editor.commands.insertContent("/");
    });
    await click([...menu()!.querySelectorAll("[role=menuitem]")].find((item) => text(item) === "Цитата")!);
    expect(menu()).toBeNull();
    expect(changes.at(-1)).toEqual(doc({ type: "blockquote", content: [paragraph()] }, paragraph()));
  });

  it("keeps a '/' typed earlier when the menu was opened by its button", async () => {
    await mount({ document: doc(paragraph("a/")) });
    select(3);
    const button = get(toolbar()!, "button[title='Добавить блок']");
    await click(button);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(button.classList.contains("active")).toBe(true);
    await click([...menu()!.querySelectorAll("[role=menuitem]")].find((item) => text(item) === "Заголовок")!);
    expect(changes.at(-1)?.content?.[0]).toEqual({ type: "heading", attrs: { level: 1 }, content: [{ type: "text", text: "a/" }] });
  });
});

describe("pastes", () => {
  const png = (name: string) => new File([new Uint8Array([1])], name, { type: "image/png" });

  it("refuses a paste of a text file together with a picture, and of nine pictures", async () => {
    await mount();
    expect(paste({}, [png("a.png"), new File(["x"], "a.txt", { type: "text/plain" })])).toBe(true);
    expect(paste({}, Array.from({ length: 9 }, (_, index) => png(`${index}.png`)))).toBe(true);
    expect(errors).toEqual([
      "Из буфера можно вставить изображение. Другие файлы добавьте через «Фото или файл».",
      "Вставляйте не больше 8 изображений за раз",
    ]);
    expect(shell.requests()).toEqual([]);
    expect(imports).toEqual([]);
  });

  it("consumes a paste of files while read-only and does nothing", async () => {
    await mount({ editable: false });
    expect(paste({}, [png("a.png")])).toBe(true);
    expect(errors).toEqual([]);
    expect(imports).toEqual([]);
  });

  it("imports the copied image files when the clipboard has neither text nor HTML", async () => {
    answerWith({ clipboardImageFiles: () => [] });
    await mount();
    expect(paste({})).toBe(true);
    expect(view!.container.querySelector(".paste-status")?.textContent).toBe("Добавление изображения…");
    await act(async () => {
      await imports[0];
    });
    expect(shell.requests()).toEqual([{ type: "clipboardImageFiles" }]);
    expect(view!.container.querySelector(".paste-status")).toBeNull();
  });

  it("leaves text pastes to the editor", async () => {
    await mount({ document: doc(paragraph()) });
    paste({ "text/plain": "hello" });
    expect(editor.getText()).toBe("hello");
    expect(imports).toEqual([]);
    expect(shell.requests()).toEqual([]);
  });

  it("asks for copied files on Ctrl+V only when no paste event came within 80 ms", async () => {
    answerWith({ clipboardImageFiles: () => [] });
    await mount();
    vi.useFakeTimers();
    expect(await key({ key: "v", code: "KeyV", ctrlKey: true })).toBe(false);
    paste({ "text/plain": "plain" });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });
    expect(shell.requests()).toEqual([]);

    await key({ key: "v", code: "KeyV", ctrlKey: true });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(79);
    });
    expect(shell.requests()).toEqual([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2);
    });
    expect(shell.requests()).toEqual([{ type: "clipboardImageFiles" }]);
    // Ctrl+Shift+V is a plain-text paste of the engine's own.
    await key({ key: "V", code: "KeyV", ctrlKey: true, shiftKey: true });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });
    expect(shell.requests()).toHaveLength(1);
    expect(imports).toHaveLength(2);
  });
});

describe("links", () => {
  const linked = doc({
    type: "paragraph",
    content: [
      { type: "text", text: "см. " },
      { type: "text", text: "сайт", marks: [{ type: "link", attrs: { href: "https://example.com/" } }] },
    ],
  });

  it("opens a clicked link through the back end when no text is selected", async () => {
    await mount({ document: linked });
    window.getSelection()?.removeAllRanges();
    const link = get<HTMLAnchorElement>(view!.container, ".journal-prose a");
    const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 });
    await fire(link, event);
    await flush();
    expect(event.defaultPrevented).toBe(true);
    expect(shell.requests()).toEqual([{ type: "openLink", url: "https://example.com/" }]);
  });

  it("neither opens a link nor moves the cursor while a range of text is selected", async () => {
    await mount({ document: linked });
    const link = get<HTMLAnchorElement>(view!.container, ".journal-prose a");
    const range = document.createRange();
    range.selectNodeContents(view!.container.querySelector(".journal-prose p")!);
    window.getSelection()?.removeAllRanges();
    window.getSelection()?.addRange(range);
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 });
    await fire(link, press);
    const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 });
    await fire(link, event);
    await flush();
    expect(press.defaultPrevented).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    expect(shell.requests()).toEqual([]);
    window.getSelection()?.removeAllRanges();
  });

  it("opens the focused link on Enter instead of splitting the block", async () => {
    await mount({ document: linked });
    const link = get<HTMLAnchorElement>(view!.container, ".journal-prose a");
    link.focus();
    expect(document.activeElement).toBe(link);
    expect(await key({ key: "Enter" }, link)).toBe(true);
    await flush();
    expect(shell.requests()).toEqual([{ type: "openLink", url: "https://example.com/" }]);
    expect(editor.state.doc.childCount).toBe(1);
  });

  it("reports the back end's refusal to open a link", async () => {
    answerWith({
      openLink: () => {
        throw "Не удалось открыть ссылку";
      },
    });
    await mount({ document: linked });
    window.getSelection()?.removeAllRanges();
    await fire(get(view!.container, ".journal-prose a"), new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 }));
    await flush();
    expect(errors).toEqual(["Не удалось открыть ссылку"]);
  });

  it("sets a link from the form and refuses an invalid address", async () => {
    await mount({ document: doc(paragraph("word")) });
    select(1, 5);
    await click(get(toolbar()!, "button[title='Ссылка']"));
    const form = get<HTMLFormElement>(view!.container, "form.link-menu");
    const input = get<HTMLInputElement>(form, "input");
    expect([input.getAttribute("aria-label"), input.placeholder, document.activeElement === input]).toEqual(["Ссылка", "https://…", true]);
    await typeInto(input, "ftp://example.com");
    await submit(form);
    expect(errors).toEqual(["Введите корректную ссылку https://, http:// или mailto:"]);
    expect(view!.container.querySelector("form.link-menu")).not.toBeNull();
    await typeInto(input, " https://example.com/x ");
    await submit(form);
    expect(view!.container.querySelector("form.link-menu")).toBeNull();
    expect(changes.at(-1)?.content?.[0].content?.[0].marks).toEqual([
      { type: "link", attrs: { href: "https://example.com/x", target: "_blank", rel: "noopener noreferrer", class: null, title: null } },
    ]);
    // Reopened at the link, the form holds its address; Escape closes it.
    select(2);
    await click(get(toolbar()!, "button[title='Ссылка']"));
    const reopened = get<HTMLInputElement>(view!.container, "form.link-menu input");
    expect(reopened.value).toBe("https://example.com/x");
    expect(await key({ key: "Escape" }, reopened)).toBe(false);
    expect(view!.container.querySelector("form.link-menu")).toBeNull();
  });
});

describe("highlight tools", () => {
  it("is disabled on an empty selection and sets a colour from the palette", async () => {
    await mount({ document: doc(paragraph("word")) });
    select(2);
    const toggle = get<HTMLButtonElement>(toolbar()!, "button[aria-label='Маркер текста']");
    expect(toggle.disabled).toBe(true);
    select(1, 5);
    expect(toggle.disabled).toBe(false);
    await click(toggle);
    const palette = get(view!.container, ".highlight-palette");
    expect(palette.getAttribute("aria-label")).toBe("Цвет маркера");
    expect([...palette.querySelectorAll("button")].map((button) => [button.className, button.title])).toEqual([
      ["highlight-swatch highlight-lavender", "Лавандовый маркер"],
      ["highlight-swatch highlight-yellow", "Жёлтый маркер"],
      ["highlight-swatch highlight-green", "Зелёный маркер"],
      ["highlight-swatch highlight-pink", "Розовый маркер"],
      ["", "Убрать маркер"],
    ]);
    await click(get(palette, ".highlight-pink"));
    expect(view!.container.querySelector(".highlight-palette")).toBeNull();
    expect(changes.at(-1)?.content?.[0].content?.[0].marks).toEqual([{ type: "highlight", attrs: { color: "pink" } }]);
    expect(toggle.classList.contains("active")).toBe(true);
  });

  it("closes the palette on Escape before the editor sees the key", async () => {
    await mount({ document: doc(paragraph("word")) });
    select(1, 5);
    await click(get(toolbar()!, "button[aria-label='Маркер текста']"));
    expect(await key({ key: "Escape" })).toBe(true);
    expect(view!.container.querySelector(".highlight-palette")).toBeNull();
  });
});

describe("the timestamp menu item", () => {
  it("is offered for the block at the selection and inserts a divider after it", async () => {
    await mount({ document: doc(paragraph("a"), paragraph("b")), timestampMenu: true });
    vi.spyOn(editor.view.dom, "getClientRects").mockReturnValue([new DOMRect(0, 0, 10, 10)] as unknown as DOMRectList);
    select(4);
    await key({ key: "ContextMenu" });
    await fire(editor.view.dom, new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    const offer = window.__odlTaskMenu?.prepare();
    expect(offer).toMatchObject({ label: "Timestamp разделитель", enabled: true, appendWithoutSelectAll: true, additional: [] });
    act(() => window.__odlTaskMenu?.run(offer!.token));
    expect((changes.at(-1)?.content ?? []).map((node) => node.type)).toEqual(["paragraph", "paragraph", "timestampDivider", "paragraph"]);
    // The offer was used up.
    expect(window.__odlTaskMenu?.prepare()).toBeNull();
  });

  it("is not registered without the prop, nor while a dialog covers the editor", async () => {
    await mount({ document: doc(paragraph("a")) });
    expect(window.__odlTaskMenu).toBeUndefined();
    await view!.unmount();
    await mount({ document: doc(paragraph("a")), timestampMenu: true });
    vi.spyOn(editor.view.dom, "getClientRects").mockReturnValue([new DOMRect(0, 0, 10, 10)] as unknown as DOMRectList);
    const dialog = document.createElement("dialog");
    dialog.setAttribute("open", "");
    document.body.append(dialog);
    await fire(editor.view.dom, new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    expect(window.__odlTaskMenu?.prepare()).toBeNull();
    dialog.remove();
    await view!.unmount();
    view = undefined;
    expect(window.__odlTaskMenu).toBeUndefined();
  });
});

describe("attachment views", () => {
  beforeEach(() => {
    URL.createObjectURL = vi.fn(() => "blob:picture");
    URL.revokeObjectURL = vi.fn();
  });

  it("loads a picture through the back end and shows it with its resize handles", async () => {
    answerWith({ readAttachment: () => ({ data: "iVBORw==", mime: "image/png" }) });
    await mount({ document: doc(image(), paragraph()) });
    expect(shell.requests()).toEqual([{ type: "readAttachment", id: "0b6c1e2a-3d4f-4a5b-8c7d-9e0f1a2b3c4d" }]);
    const outer = get(view!.container, ".node-image");
    expect([outer.dataset.imageLayout, outer.style.width]).toEqual(["block", "50%"]);
    const img = get<HTMLImageElement>(outer, ".image-frame img");
    expect([img.getAttribute("src"), img.alt, img.draggable, img.title]).toEqual([
      "blob:picture",
      "фото.png",
      false,
      "Перетащите картинку в нужное место; размер меняется за угол",
    ]);
    expect([...outer.querySelectorAll(".image-resize-handle")].map((handle) => [handle.className, handle.getAttribute("aria-label"), handle.getAttribute("aria-valuenow"), handle.getAttribute("aria-valuetext")])).toEqual([
      ["image-resize-handle left", "Размер картинки — левый угол", "50", "50%"],
      ["image-resize-handle right", "Размер картинки — правый угол", "50", "50%"],
    ]);
    expect(text(outer.querySelector("figcaption"))).toBe("фото.png");
    await view!.unmount();
    view = undefined;
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:picture");
  });

  it("resizes with the keyboard: End makes a block picture a 100 % left one", async () => {
    answerWith({ readAttachment: () => ({ data: "iVBORw==", mime: "image/png" }) });
    await mount({ document: doc(image(), paragraph()) });
    vi.spyOn(editor.view.dom, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 640, 400));
    const right = get(view!.container, ".image-resize-handle.right");
    expect(await key({ key: "ArrowRight" }, right)).toBe(true);
    expect(changes.at(-1)?.content?.[0].attrs).toMatchObject({ widthPercent: 55, layout: "left" });
    await key({ key: "End" }, get(view!.container, ".image-resize-handle.right"));
    expect(changes.at(-1)?.content?.[0].attrs).toMatchObject({ widthPercent: 100, layout: "left" });
    await key({ key: "z", code: "KeyZ", ctrlKey: true }, get(view!.container, ".image-resize-handle.right"));
    expect(editor.getJSON().content?.[0].attrs).toMatchObject({ widthPercent: 55, layout: "left" });
  });

  it("keeps a resize handle's keys and presses from the editor: the handles are focusable sliders, not buttons", async () => {
    answerWith({ readAttachment: () => ({ data: "iVBORw==", mime: "image/png" }) });
    await mount({ document: doc(image(), paragraph()) });
    vi.spyOn(editor.view.dom, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 640, 400));
    const right = get(view!.container, ".image-resize-handle.right");
    expect([right.tagName, right.getAttribute("role"), right.tabIndex]).toEqual(["DIV", "slider", 0]);
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    const selection = editor.state.selection.toJSON();
    expect(await key({ key: "ArrowLeft" }, right)).toBe(true);
    fire(right, new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));
    expect(editor.state.selection.toJSON()).toEqual(selection);
    expect(changes.at(-1)?.content?.[0].attrs).toMatchObject({ widthPercent: 45 });
  });

  it("resizes with the pointer from a handle, showing a block picture floated meanwhile", async () => {
    answerWith({ readAttachment: () => ({ data: "iVBORw==", mime: "image/png" }) });
    await mount({ document: doc(image(), paragraph()) });
    vi.spyOn(editor.view.dom, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 640, 400));
    const outer = get(view!.container, ".node-image");
    vi.spyOn(outer, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 320, 200));
    const handle = () => get(view!.container, ".image-resize-handle.right");
    const press = (type: string, x: number) =>
      fire(handle(), new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, pointerId: 3 }));

    await press("pointerdown", 300);
    await press("pointermove", 364);
    expect(handle().getAttribute("aria-valuenow")).toBe("60");
    expect([outer.style.width, outer.dataset.imageLayout]).toEqual(["60%", "left"]);
    expect(changes).toEqual([]);
    await press("pointerup", 364);
    expect(changes.at(-1)?.content?.[0].attrs).toMatchObject({ widthPercent: 60, layout: "left" });

    // Escape during a resize keeps the stored width.
    const stored = changes.length;
    await press("pointerdown", 300);
    await press("pointermove", 200);
    expect(await key({ key: "Escape" }, window)).toBe(true);
    await press("pointerup", 200);
    expect(changes).toHaveLength(stored);
    expect(outer.style.width).toBe("60%");
  });

  it("shows a failed load inside the picture and replaces it only with a picture", async () => {
    answerWith({
      readAttachment: () => {
        throw "Предпросмотр доступен только для изображений";
      },
      addAttachment: () => ({ id: "1c7d2f3b-4e5a-4b6c-9d8e-0f1a2b3c4d5e", name: "a.pdf", mime: "application/pdf", size: 3 }),
    });
    await mount({ document: doc(image(), paragraph()) });
    const placeholder = get(view!.container, ".image-placeholder");
    expect([placeholder.getAttribute("role"), text(placeholder)]).toEqual(["alert", "Предпросмотр доступен только для изображений"]);
    expect(view!.container.querySelector(".image-resize-handle")).toBeNull();
    await click(get(view!.container, ".image-repair"));
    await flush();
    expect(text(get(view!.container, ".image-placeholder"))).toBe("Выберите изображение PNG, JPEG, GIF или WebP.");
    expect(changes).toEqual([]);
    expect(errors).toEqual([]);
  });

  it("shows a file card with its size and reports a failed download inside it", async () => {
    answerWith({
      saveAttachment: () => {
        throw "Дневник блокируется";
      },
    });
    await mount({
      document: doc(
        { type: "attachment", attrs: { attachmentId: "1c7d2f3b-4e5a-4b6c-9d8e-0f1a2b3c4d5e", name: "отчёт.pdf", size: 1025, mime: "application/pdf" } },
        paragraph(),
      ),
    });
    const card = get(view!.container, ".node-attachment .attachment-node .file-card");
    expect([text(card.querySelector("strong")), text(card.querySelector("small"))]).toEqual(["отчёт.pdf", "2 КБ"]);
    await click(get(card, "button[aria-label='Сохранить файл']"));
    await flush();
    expect(shell.requests()).toEqual([{ type: "saveAttachment", id: "1c7d2f3b-4e5a-4b6c-9d8e-0f1a2b3c4d5e" }]);
    expect(text(get(card, "small[role=alert]"))).toBe("Дневник блокируется");
    expect(errors).toEqual([]);
  });
});
