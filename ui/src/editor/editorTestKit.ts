// Headless editors for the tests: the page's full schema and extensions on a
// detached element.
import { Editor, type AnyExtension, type JSONContent } from "@tiptap/core";
import type { DocNode } from "../core/records";
import { journalExtensions, type JournalExtensionOptions } from "./extensions";
import type { LinkedFragment } from "./taskLinks/taskLink";

export function makeEditor(
  content: DocNode | string,
  editable = true,
  options: Omit<JournalExtensionOptions, "placeholder"> = {},
  extra: AnyExtension[] = [],
): Editor {
  const element = document.createElement("div");
  document.body.append(element);
  return new Editor({
    element,
    extensions: [...journalExtensions({ placeholder: "Здесь будет ваш текст", ...options }), ...extra],
    content: content as JSONContent | string,
    editable,
  });
}

export function dropEditor(editor: Editor): void {
  const element = editor.view.dom.parentElement;
  editor.destroy();
  element?.remove();
}

export function docJSON(editor: Editor): DocNode {
  return editor.getJSON() as DocNode;
}

export const paragraph = (text?: string): DocNode =>
  text === undefined ? { type: "paragraph" } : { type: "paragraph", content: [{ type: "text", text }] };

export const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });

export const plain = (text: string): DocNode => ({ type: "text", text });

/** Text of a linked fragment, with other marks before the link. */
export const linked = (text: string, fragmentId: string, marks: string[] = []): DocNode => ({
  type: "text",
  text,
  marks: [...marks.map((type) => ({ type })), { type: "taskLink", attrs: { fragmentId } }],
});

// "aa LINKED bb" | "x SECOND": LINKED is 4..10 (f1), SECOND 17..23 (f2).
export const twoLinks = doc(
  { type: "paragraph", content: [plain("aa "), linked("LINKED", "f1"), plain(" bb")] },
  { type: "paragraph", content: [plain("x "), linked("SECOND", "f2")] },
);

/** The link of a fragment to an open task. */
export const linkedFragment = (fragmentId: string, extra: Partial<LinkedFragment> = {}): LinkedFragment => ({
  fragmentId,
  entryId: "e1",
  taskId: `task-${fragmentId}`,
  active: true,
  title: "Купить молоко",
  completed: false,
  status: "Не выполнена",
  ...extra,
});

/** The clipboard data of a synthetic paste or drop. */
export class FakeDataTransfer {
  private readonly data = new Map<string, string>();
  readonly files: File[];
  dropEffect = "none";
  effectAllowed = "all";

  constructor(data: Record<string, string> = {}, files: File[] = []) {
    for (const [type, value] of Object.entries(data)) this.data.set(type, value);
    this.files = files;
  }

  get types(): string[] {
    return [...this.data.keys(), ...(this.files.length > 0 ? ["Files"] : [])];
  }

  getData(type: string): string {
    return this.data.get(type) ?? "";
  }

  setData(type: string, value: string): void {
    this.data.set(type, value);
  }
}

// jsdom has no clipboard events; the editor's paste helpers create them.
if (typeof globalThis.ClipboardEvent === "undefined") {
  class ClipboardEventStandIn extends Event {
    readonly clipboardData: DataTransfer | null;
    constructor(type: string, init: EventInit & { clipboardData?: DataTransfer | null } = {}) {
      super(type, init);
      this.clipboardData = init.clipboardData ?? null;
    }
  }
  globalThis.ClipboardEvent = ClipboardEventStandIn as unknown as typeof ClipboardEvent;
}

/** Fires a paste event at the editable element; true when the editor consumed it. */
/** Sends a key press to the editor's text (or `target`); answers whether it was consumed. */
export function pressKey(editor: Editor, init: KeyboardEventInit, target: EventTarget = editor.view.dom): boolean {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

export function firePaste(target: Editor, data: Record<string, string>, files: File[] = []): boolean {
  const event = new ClipboardEvent("paste", {
    bubbles: true,
    cancelable: true,
    clipboardData: new FakeDataTransfer(data, files) as unknown as DataTransfer,
  } as ClipboardEventInit);
  target.view.dom.dispatchEvent(event);
  return event.defaultPrevented;
}

// jsdom lays nothing out; the view's scrolling asks ranges for rectangles.
if (typeof Range !== "undefined" && !Range.prototype.getClientRects) {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
}
if (typeof document !== "undefined" && !document.elementFromPoint) {
  document.elementFromPoint = () => null;
}
// jsdom only reports that it cannot scroll the window.
if (typeof navigator !== "undefined" && navigator.userAgent.includes("jsdom")) {
  window.scrollBy = () => {};
}
