// The limits of pasted pictures, checked in order before anything is sent,
// and the way imported pictures enter the text.
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShell, removeShell, requestType, type FakeShell } from "../../testing/fakeShell";
import { doc, docJSON, dropEditor, makeEditor, paragraph } from "../editorTestKit";
import type { DecodedImage, ImageCodec } from "./imageImport";

type ImportModule = typeof import("./imageImport");
type InsertModule = typeof import("./insertAttachments");

let shell: FakeShell;
let imports: ImportModule;
let inserts: InsertModule;
let editor: Editor | undefined;

const stored = (id: string) => ({ id, name: `Вставленное изображение ${id}.png`, mime: "image/png", size: 68 });

beforeEach(async () => {
  shell = installShell((call) => (requestType(call) === "addPastedImage" ? stored("00000000-0000-4000-8000-000000000001") : true));
  vi.resetModules();
  imports = await import("./imageImport");
  inserts = await import("./insertAttachments");
});

afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
  removeShell();
});

/** A codec that reports the given size and encodes to a PNG of `pngBytes` bytes. */
function codec(width: number, height: number, pngBytes = 68, failDecode = false): ImageCodec & { closed: number } {
  const fake = {
    closed: 0,
    decode: async (): Promise<DecodedImage> => {
      if (failDecode) throw new Error("broken");
      return { width, height, close: () => (fake.closed += 1) };
    },
    encodePng: async () => new Blob([new Uint8Array(pngBytes)], { type: "image/png" }),
  };
  return fake;
}

const file = (bytes: number, type = "image/jpeg") => new Blob([new Uint8Array(bytes)], { type });

describe("importPastedImage", () => {
  it.each([
    ["an empty file", file(0), codec(10, 10), "Максимальный размер изображения — 25 МБ"],
    ["a 30 MB file", file(30_000_000), codec(10, 10), "Максимальный размер изображения — 25 МБ"],
    ["an undecodable file", file(10), codec(0, 0, 68, true), "Не удалось прочитать изображение из буфера"],
    ["16,000,001 pixels", file(10), codec(4000, 4001), "Изображение слишком большое: максимум 16 миллионов пикселей"],
    ["a PNG over 25 MB", file(10), codec(100, 100, 26_214_401), "После обработки изображение превышает 25 МБ"],
  ])("refuses %s before anything is sent", async (_what, input, fakeCodec, text) => {
    await expect(imports.importPastedImage(input, () => true, fakeCodec)).rejects.toThrow(text);
    expect(shell.requests()).toEqual([]);
  });

  it("accepts 16,000,000 pixels and a PNG of exactly 25 MB, sending the PNG's Base64", async () => {
    const fakeCodec = codec(4000, 4000, 3);
    const record = await imports.importPastedImage(file(26_214_400), () => true, fakeCodec);
    expect(record.id).toBe("00000000-0000-4000-8000-000000000001");
    expect(shell.requests()).toEqual([{ type: "addPastedImage", data: "AAAA" }]);
    expect(fakeCodec.closed).toBe(1);
  });

  it("closes the decoded picture also when it is refused", async () => {
    const fakeCodec = codec(5000, 5000);
    await expect(imports.importPastedImage(file(10), () => true, fakeCodec)).rejects.toThrow();
    expect(fakeCodec.closed).toBe(1);
  });

  it("is cancelled when the editor is no longer wanted just before the upload", async () => {
    await expect(imports.importPastedImage(file(10), () => false, codec(1, 1))).rejects.toThrow(
      "Вставка отменена: запись закрыта",
    );
    expect(shell.requests()).toEqual([]);
  });
});

describe("readClipboardImages", () => {
  it("turns the copied files into blobs of their types", async () => {
    shell.answer(() => [
      { data: "iVBORw==", mime: "image/png" },
      { data: "/9j/", mime: "image/jpeg" },
    ]);
    const blobs = await imports.readClipboardImages();
    expect(blobs.map((blob) => [blob.type, blob.size])).toEqual([
      ["image/png", 4],
      ["image/jpeg", 3],
    ]);
    expect(new Uint8Array(await blobs[1].arrayBuffer())).toEqual(new Uint8Array([0xff, 0xd8, 0xff]));
    expect(shell.requests()).toEqual([{ type: "clipboardImageFiles" }]);
  });
});

describe("importImages", () => {
  function hooks() {
    const log = { errors: [] as string[], counts: [] as number[], running: [] as Promise<void>[] };
    return {
      log,
      hooks: {
        onError: (text: string) => log.errors.push(text),
        onImport: (running: Promise<void>) => log.running.push(running),
        onCount: (change: 1 | -1) => log.counts.push(change),
        codec: codec(2, 2),
      },
    };
  }

  it("inserts every picture, in order, where the selection was when the import began", async () => {
    let next = 0;
    shell.answer(() => stored(`00000000-0000-4000-8000-00000000000${++next}`));
    editor = makeEditor(doc(paragraph("ab"), paragraph("cd")));
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 5)));
    const { log, hooks: importHooks } = hooks();
    const running = inserts.importImages(editor, Promise.resolve([file(5), file(6)]), importHooks);
    // Text typed at the start while the upload runs moves the insertion point along.
    editor.commands.insertContentAt(1, "xy");
    await running;
    const content = docJSON(editor).content ?? [];
    // At the start of "cd" the pictures go in front of its paragraph.
    expect(content.map((node) => node.type)).toEqual(["paragraph", "image", "image", "paragraph"]);
    expect(content[0].content?.[0].text).toBe("xyab");
    expect(content[3].content?.[0].text).toBe("cd");
    expect(content[2].attrs?.attachmentId).toBe("00000000-0000-4000-8000-000000000002");
    expect(content[1].attrs).toEqual({
      attachmentId: "00000000-0000-4000-8000-000000000001",
      name: "Вставленное изображение 00000000-0000-4000-8000-000000000001.png",
      size: 68,
      mime: "image/png",
      widthPercent: 100,
      layout: "block",
    });
    expect(log.counts).toEqual([1, -1]);
    expect(log.running).toEqual([running]);
    expect(log.errors).toEqual([]);
    // The insertion is one undo step of its own.
    editor.commands.undo();
    expect((docJSON(editor).content ?? []).map((node) => node.type)).toEqual(["paragraph", "paragraph"]);
  });

  it("keeps the inserted picture in view while it takes its height, and lets it go after a while", async () => {
    shell.answer(() => stored("00000000-0000-4000-8000-000000000001"));
    editor = makeEditor(doc(paragraph("ab")));
    const observed: { element: Element; callback: () => void; disconnected: boolean }[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        entry: { element: Element; callback: () => void; disconnected: boolean } | undefined;
        constructor(private readonly callback: () => void) {}
        observe(element: Element) {
          this.entry = { element, callback: this.callback, disconnected: false };
          observed.push(this.entry);
        }
        disconnect() {
          if (this.entry) this.entry.disconnected = true;
        }
      },
    );
    const scrolled: Element[] = [];
    const scrollIntoView = vi.fn(function (this: Element) {
      scrolled.push(this);
    });
    const original = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = scrollIntoView;
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      const { hooks: importHooks } = hooks();
      await inserts.importImages(editor, Promise.resolve([file(5)]), importHooks);
      expect(observed).toHaveLength(1);
      let position = -1;
      editor.state.doc.descendants((node, at) => {
        if (node.type.name === "image") position = at;
      });
      expect(position).toBeGreaterThanOrEqual(0);
      expect(observed[0].element).toBe(editor.view.nodeDOM(position));
      observed[0].callback();
      expect(scrolled).toEqual([observed[0].element]);
      vi.advanceTimersByTime(inserts.revealMs);
      expect(observed[0].disconnected).toBe(true);
    } finally {
      Element.prototype.scrollIntoView = original;
      vi.useRealTimers();
      vi.unstubAllGlobals();
    }
  });

  it("inserts nothing when one picture fails, and reports its text", async () => {
    let calls = 0;
    shell.answer(() => {
      calls += 1;
      if (calls === 2) throw "Изображение повреждено";
      return stored("00000000-0000-4000-8000-000000000001");
    });
    editor = makeEditor(doc(paragraph("ab")));
    const before = docJSON(editor);
    const { log, hooks: importHooks } = hooks();
    await inserts.importImages(editor, Promise.resolve([file(5), file(6), file(7)]), importHooks);
    expect(docJSON(editor)).toEqual(before);
    expect(log.errors).toEqual(["Изображение повреждено"]);
    expect(calls).toBe(2);
  });

  it("ends with the cancel text when the editor turned read-only during the import", async () => {
    editor = makeEditor(doc(paragraph("ab")));
    const before = docJSON(editor);
    const { log, hooks: importHooks } = hooks();
    const running = inserts.importImages(editor, Promise.resolve([file(5)]), importHooks);
    editor.setEditable(false, false);
    await running;
    expect(docJSON(editor)).toEqual(before);
    expect(log.errors).toEqual(["Вставка отменена: запись закрыта"]);
    expect(shell.requests()).toEqual([]);
  });

  it("stops silently when the editor is destroyed", async () => {
    const gone = makeEditor(doc(paragraph("ab")));
    const { log, hooks: importHooks } = hooks();
    const running = inserts.importImages(gone, Promise.resolve([file(5)]), importHooks);
    dropEditor(gone);
    await running;
    expect(log.errors).toEqual([]);
    expect(log.counts).toEqual([1]);
  });

  it("reports a failed clipboard read", async () => {
    editor = makeEditor(doc(paragraph("ab")));
    const { log, hooks: importHooks } = hooks();
    await inserts.importImages(editor, Promise.reject("Буфер обмена занят. Повторите вставку."), importHooks);
    expect(log.errors).toEqual(["Буфер обмена занят. Повторите вставку."]);
    expect(log.counts).toEqual([1, -1]);
  });
});

describe("addFileFromDialog", () => {
  it.each([
    [{ id: "00000000-0000-4000-8000-0000000000aa", name: "a.webp", mime: "image/webp", size: 9 }, "image"],
    [{ id: "00000000-0000-4000-8000-0000000000bb", name: "a.pdf", mime: "application/pdf", size: 9 }, "attachment"],
  ])("inserts %j as an %s node", async (answer, type) => {
    shell.answer(() => answer);
    editor = makeEditor(doc(paragraph("ab")));
    const errors: string[] = [];
    await inserts.addFileFromDialog(editor, (text) => errors.push(text));
    const node = (docJSON(editor).content ?? []).find((child) => child.type === type);
    expect(node?.attrs).toMatchObject({ attachmentId: answer.id, name: answer.name, mime: answer.mime, size: answer.size });
    expect(errors).toEqual([]);
  });

  it("does nothing when the dialog was cancelled, and reports a refusal", async () => {
    editor = makeEditor(doc(paragraph("ab")));
    const before = docJSON(editor);
    const errors: string[] = [];
    shell.answer(() => null);
    await inserts.addFileFromDialog(editor, (text) => errors.push(text));
    shell.answer(() => {
      throw "Максимальный размер вложения — 25 МБ";
    });
    await inserts.addFileFromDialog(editor, (text) => errors.push(text));
    expect(docJSON(editor)).toEqual(before);
    expect(errors).toEqual(["Максимальный размер вложения — 25 МБ"]);
  });
});
