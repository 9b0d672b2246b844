// The drawing of linked fragments: which text names its fragment, which icon
// ends it, and what the icon does.
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { doc, dropEditor, linked, linkedFragment as link, makeEditor, plain } from "../editorTestKit";
import type { LinkedFragment, TaskLinkActions } from "./taskLink";

// "aa LINKED bb" with LINKED in two text nodes (the second half bold) | "x SECOND"
const content = doc(
  { type: "paragraph", content: [plain("aa "), linked("LIN", "f1"), linked("KED", "f1", ["bold"]), plain(" bb")] },
  { type: "paragraph", content: [plain("x "), linked("SECOND", "f2")] },
);


let editor: Editor | undefined;
let actions: TaskLinkActions | undefined;
const open = vi.fn();

function show(links: LinkedFragment[] | undefined): Editor {
  actions = links === undefined ? undefined : { links, create: async () => {}, open };
  editor = makeEditor(content, true, { linkActions: () => actions });
  return editor;
}

afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
  open.mockReset();
});

const icons = (target: Editor) => [...target.view.dom.querySelectorAll<HTMLButtonElement>("button.task-link-icon")];
const marked = (target: Editor) =>
  [...target.view.dom.querySelectorAll<HTMLElement>("[data-task-fragment]")].map((element) => [element.dataset.taskFragment, element.textContent]);

describe("the link decorations", () => {
  it("names the fragment on every linked text node and ends each listed fragment with its icon", () => {
    const target = show([link("f1"), link("f2", { title: "Позвонить", completed: true, status: "Выполнена" })]);
    expect(marked(target)).toEqual([
      ["f1", "LIN"],
      ["f1", "KED"],
      ["f2", "SECOND"],
    ]);
    expect(
      icons(target).map((icon) => [icon.type, icon.dataset.fragment, icon.textContent, icon.title, icon.getAttribute("aria-label"), icon.previousSibling?.textContent]),
    ).toEqual([
      ["button", "f1", "▣", "Купить молоко · Не выполнена", "Открыть задачу: Купить молоко", "LINKED"],
      ["button", "f2", "✓", "Позвонить · Выполнена", "Открыть задачу: Позвонить", "SECOND"],
    ]);
    expect(target.state.doc.textContent).toBe("aa LINKED bbx SECOND");
  });

  it.each([
    ["an open task", "Купить молоко", false, "Не выполнена", "▣"],
    ["a completed task", "Купить молоко", true, "Выполнена", "✓"],
    ["a completed task in the archive", "Купить молоко", true, "В архиве", "✓"],
    ["an open task in the archive", "Купить молоко", false, "В архиве", "▣"],
    ["a task in the trash", "Купить молоко", false, "В корзине", "▣"],
    ["a task that is gone", "Задача недоступна", false, "Не выполнена", "▣"],
  ])("shows %s", (_, title, completed, status, glyph) => {
    const [icon] = icons(show([link("f1", { title, completed, status })]));
    expect([icon.textContent, icon.title, icon.getAttribute("aria-label")]).toEqual([glyph, `${title} · ${status}`, `Открыть задачу: ${title}`]);
  });

  it("draws an icon only for listed fragments, and nothing without link actions", () => {
    expect(icons(show([link("f2"), link("other")])).map((icon) => icon.dataset.fragment)).toEqual(["f2"]);
    dropEditor(editor!);
    const bare = show(undefined);
    expect([icons(bare), marked(bare)]).toEqual([[], []]);
  });

  it("redraws when a transaction finds another links list, and follows edits", () => {
    const target = show([link("f1")]);
    actions = { ...actions!, links: [link("f1", { completed: true, status: "Выполнена" }), link("f2")] };
    target.view.dispatch(target.state.tr);
    expect(icons(target).map((icon) => icon.textContent)).toEqual(["✓", "▣"]);
    target.chain().setTextSelection(2).insertContent("новое ").run();
    expect(icons(target).map((icon) => icon.previousSibling?.textContent)).toEqual(["LINKED", "SECOND"]);
    actions = undefined;
    target.view.dispatch(target.state.tr);
    expect([icons(target), marked(target)]).toEqual([[], []]);
  });

  it("opens the task on a click and keeps the selection on a press", () => {
    const target = show([link("f1"), link("f2")]);
    target.view.dispatch(target.state.tr.setSelection(TextSelection.create(target.state.doc, 2, 7)));
    const icon = icons(target)[1];
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    icon.dispatchEvent(press);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    icon.dispatchEvent(click);
    expect([press.defaultPrevented, click.defaultPrevented]).toEqual([true, true]);
    expect(open.mock.calls).toEqual([["f2"]]);
    expect([target.state.selection.from, target.state.selection.to]).toEqual([2, 7]);
  });
});
