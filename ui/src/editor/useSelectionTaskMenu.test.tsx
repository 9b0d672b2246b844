// The context-menu item for selected diary text, through the diary's editor:
// what it offers for a selection, and what choosing it does.
import type { Editor } from "@tiptap/core";
import { CellSelection } from "@tiptap/pm/tables";
import { TextSelection, type Selection } from "@tiptap/pm/state";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocNode } from "../core/records";
import { installShell, removeShell } from "../testing/fakeShell";
import { fire, flush, render, type Rendered } from "../testing/render";
import { doc, dropEditor, linked, linkedFragment as link, makeEditor, paragraph, plain, twoLinks } from "./editorTestKit";
import { JournalEditor, type JournalEditorProps } from "./JournalEditor";
import type { TaskLinkActions } from "./taskLinks/taskLink";
import { selectionFacts } from "./useSelectionTaskMenu";

const content = twoLinks;

let view: Rendered | undefined;
let editor: Editor;
let errors: string[];
let actions: TaskLinkActions;
let create: ReturnType<typeof vi.fn<TaskLinkActions["create"]>>;
let open: ReturnType<typeof vi.fn<TaskLinkActions["open"]>>;

function props(extra: Partial<JournalEditorProps> = {}): JournalEditorProps {
  return {
    document: content,
    editable: true,
    onChange: () => {},
    onError: (message) => errors.push(message),
    onReady: (instance) => (editor = instance),
    diaryLinks: actions,
    protectTaskLinks: true,
    ...extra,
  };
}

async function mount(extra: Partial<JournalEditorProps> = {}) {
  view = await render(JournalEditor, props(extra));
  await flush();
}

function select(from: number, to = from) {
  act(() => {
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));
  });
}

async function rightClick(target: Element = editor.view.dom.querySelector("p")!) {
  await fire(target, new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
}

const prepare = () => window.__odlTaskMenu?.prepare() ?? null;

async function run(token: string) {
  await act(async () => window.__odlTaskMenu?.run(token));
  await flush();
}

beforeEach(() => {
  installShell(() => true);
  errors = [];
  create = vi.fn<TaskLinkActions["create"]>(async () => {});
  open = vi.fn<TaskLinkActions["open"]>();
  actions = { links: [link("f1"), link("f2")], create, open };
});

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  removeShell();
});

describe("the selection facts", () => {
  let bare: Editor | undefined;
  afterEach(() => {
    if (bare) dropEditor(bare);
    bare = undefined;
  });

  const cell = (text: string): DocNode => ({ type: "tableCell", content: [paragraph(text)] });
  const table = doc({ type: "table", content: [{ type: "tableRow", content: [cell("a1"), cell("b1")] }, { type: "tableRow", content: [cell("a2"), cell("b2")] }] });
  const mixed = doc(
    { type: "paragraph", content: [plain("  один\t"), { type: "hardBreak" }, plain("два")] },
    { type: "paragraph", content: [plain("три\u0085 "), linked("четыре", "f1")] },
  );

  it.each<[string, DocNode, (target: Editor) => Selection, string, string[]]>([
    ["blocks, breaks and white space", mixed, (t) => TextSelection.create(t.state.doc, 1, t.state.doc.content.size - 1), "один два три четыре", ["f1"]],
    ["a selection that only touches a link's edge", mixed, (t) => TextSelection.create(t.state.doc, 1, 19), "один два три", []],
    ["the cells of a table, in document order", table, (t) => CellSelection.create(t.state.doc, 22, 2), "a1 b1 a2 b2", []],
  ])("%s", (_, document, selection, title, links) => {
    bare = makeEditor(document);
    expect(selectionFacts(selection(bare))).toEqual({ title, links });
  });
});

describe("the selection's menu item", () => {
  it.each<[string, number, number, Record<string, unknown> | null]>([
    ["plain text", 1, 3, { label: "Создать задачу", enabled: true }],
    ["text inside one link", 5, 8, { label: "Открыть задачу", enabled: true }],
    ["text around one link", 2, 12, { label: "Открыть задачу", enabled: true }],
    ["text touching two links", 8, 19, { label: "Выделение связано с несколькими задачами", enabled: false }],
    ["no selection", 5, 5, null],
    ["only white space", 3, 4, null],
  ])("for %s", async (_, from, to, offer) => {
    await mount();
    select(from, to);
    await rightClick();
    const answer = prepare();
    if (offer === null) {
      expect(answer).toBeNull();
      return;
    }
    // No `appendWithoutSelectAll`: the item stays out of menus without "Выделить всё".
    expect(answer).toEqual({ ...offer, token: expect.stringMatching(/^[0-9a-f-]{36}$/), additional: [] });
  });

  it("is offered only for a right click inside an editable editor with no dialog open", async () => {
    await mount();
    select(1, 3);
    const outside = document.createElement("div");
    document.body.append(outside);
    await rightClick(outside);
    expect(prepare()).toBeNull();

    const dialog = document.createElement("dialog");
    dialog.setAttribute("open", "");
    document.body.append(dialog);
    await rightClick();
    expect(prepare()).toBeNull();
    dialog.remove();

    await rightClick();
    expect(prepare()).not.toBeNull();
    await act(async () => view!.root.render(<JournalEditor {...props({ editable: false })} />));
    expect(prepare()).toBeNull();
    await rightClick();
    await act(async () => view!.root.render(<JournalEditor {...props()} />));
    expect(prepare()).toBeNull();
    outside.remove();
  });

  it("is registered only while the editor has link actions", async () => {
    await mount({ diaryLinks: undefined });
    expect(window.__odlTaskMenu).toBeUndefined();
    await act(async () => view!.root.render(<JournalEditor {...props()} />));
    select(1, 3);
    await rightClick();
    expect(prepare()?.label).toBe("Создать задачу");
    await act(async () => view!.root.render(<JournalEditor {...props({ diaryLinks: undefined })} />));
    expect(window.__odlTaskMenu).toBeUndefined();
  });

  it("keeps its offer when the link actions are handed over anew", async () => {
    await mount();
    select(1, 3);
    await rightClick();
    const token = prepare()!.token;
    actions = { ...actions, links: [...actions.links] };
    await act(async () => view!.root.render(<JournalEditor {...props()} />));
    await run(token);
    expect(create).toHaveBeenCalledTimes(1);
  });
});

describe("choosing the item", () => {
  it("creates a task from the remembered selection, followed through later edits", async () => {
    await mount();
    select(1, 3);
    await rightClick();
    const { token } = prepare()!;
    // An edit before the item is chosen, and the selection moved elsewhere.
    act(() => void editor.chain().insertContentAt(1, "zz ").setTextSelection(20).run());
    await run(token);
    expect(create.mock.calls).toEqual([[editor, 4, 6]]);
    expect(editor.state.doc.textBetween(4, 6)).toBe("aa");
    expect([editor.state.selection.from, editor.state.selection.to]).toEqual([4, 6]);
    // The offer is used up.
    expect(prepare()).toBeNull();
    await run(token);
    expect(create).toHaveBeenCalledTimes(1);
  });

  it.each<[string, number, number, string[], string[]]>([
    ["opens the one linked task", 5, 8, ["f1"], []],
    ["does nothing over two links", 8, 19, [], []],
  ])("%s", async (_, from, to, opened, failures) => {
    await mount();
    select(from, to);
    await rightClick();
    await run(prepare()!.token);
    expect(open.mock.calls.map(([id]) => id)).toEqual(opened);
    expect(create).not.toHaveBeenCalled();
    expect(errors).toEqual(failures);
  });

  it("ignores a token it did not offer", async () => {
    await mount();
    select(1, 3);
    await rightClick();
    await run("00000000-0000-4000-8000-000000000000");
    expect(create).not.toHaveBeenCalled();
    expect(prepare()).not.toBeNull();
  });

  it.each<[string, string, boolean]>([
    ["300 code points", "😀".repeat(300), true],
    ["301 code points", "😀".repeat(301), false],
    ["a title that fits once white space is collapsed", `  ${"я  ".repeat(150)}  `, true],
  ])("limits the title: %s", async (_, text, created) => {
    await mount({ document: doc(paragraph(text)) });
    select(1, editor.state.doc.content.size - 1);
    await rightClick();
    await run(prepare()!.token);
    expect([create.mock.calls.length, errors]).toEqual(created ? [1, []] : [0, ["Название слишком длинное"]]);
  });

  it("reports a failed creation", async () => {
    create.mockRejectedValueOnce(new Error("Выделение изменилось. Повторите действие."));
    await mount();
    select(1, 3);
    await rightClick();
    await run(prepare()!.token);
    expect(errors).toEqual(["Выделение изменилось. Повторите действие."]);
  });
});

describe("the diary editor's link icons", () => {
  it("are drawn anew when the links change", async () => {
    await mount();
    const icons = () => [...editor.view.dom.querySelectorAll<HTMLButtonElement>(".task-link-icon")].map((icon) => icon.textContent);
    expect(icons()).toEqual(["▣", "▣"]);
    actions = { ...actions, links: [link("f1", { completed: true, status: "Выполнена" })] };
    await act(async () => view!.root.render(<JournalEditor {...props()} />));
    expect(icons()).toEqual(["✓"]);
    await act(async () => view!.root.render(<JournalEditor {...props({ diaryLinks: undefined })} />));
    expect(icons()).toEqual([]);
  });
});
