// Pasting pictures through a real editor.
import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import { doc, dropEditor, firePaste, makeEditor, paragraph, pressKey } from "./editorTestKit";
import { clipboardFileDelay, ImagePaste } from "./imagePaste";

let editor: Editor | undefined;
afterEach(() => {
  if (editor) dropEditor(editor);
  editor = undefined;
  vi.useRealTimers();
});

const png = (name: string) => new File(["x"], name, { type: "image/png" });
const copied = [new Blob(["copied"], { type: "image/png" })];

function setUp({ editable = true, inApp = true } = {}) {
  const started: Promise<readonly Blob[]>[] = [];
  const errors: string[] = [];
  const reads = { count: 0 };
  editor = makeEditor(doc(paragraph("текст")), editable, {}, [
    ImagePaste.configure({
      start: (files) => started.push(files),
      reportError: (text) => errors.push(text),
      inApp,
      readClipboard: async () => {
        reads.count += 1;
        return copied;
      },
    }),
  ]);
  return { started, errors, reads };
}

describe("pasted pictures", () => {
  it("imports pasted picture files", async () => {
    const { started, errors } = setUp();
    const files = [png("a.png"), png("b.png")];
    expect(firePaste(editor!, {}, files)).toBe(true);
    expect(started).toHaveLength(1);
    expect(await started[0]).toEqual(files);
    expect(errors).toEqual([]);
  });

  it.each([
    { what: "a text file beside a picture", files: [png("a.png"), new File(["x"], "a.txt", { type: "text/plain" })], error: "Из буфера можно вставить изображение. Другие файлы добавьте через «Фото или файл»." },
    { what: "nine pictures", files: Array.from({ length: 9 }, (_, index) => png(`${index}.png`)), error: undefined },
  ])("refuses $what with its text and imports nothing", ({ files, error }) => {
    const { started, errors } = setUp();
    expect(firePaste(editor!, {}, files)).toBe(true);
    expect(started).toEqual([]);
    expect(errors).toHaveLength(1);
    if (error !== undefined) expect(errors[0]).toBe(error);
  });

  it("consumes pasted files while read-only and does nothing", () => {
    const { started, errors } = setUp({ editable: false });
    expect(firePaste(editor!, {}, [png("a.png")])).toBe(true);
    expect(started).toEqual([]);
    expect(errors).toEqual([]);
  });

  it("asks for copied files when the paste has neither text nor HTML, in the application only", async () => {
    const inside = setUp();
    expect(firePaste(editor!, {})).toBe(true);
    expect(await inside.started[0]).toEqual(copied);
    dropEditor(editor!);
    const outside = setUp({ inApp: false });
    expect(firePaste(editor!, {})).toBe(false);
    expect(outside.started).toEqual([]);
  });

  it("leaves text pastes to the editor", () => {
    const { started } = setUp();
    firePaste(editor!, { "text/plain": "привет" });
    expect(started).toEqual([]);
    expect(editor!.state.doc.textContent).toContain("привет");
  });

  it("a Ctrl+V reads copied files only when no paste event came in time; Ctrl+Shift+V never", async () => {
    vi.useFakeTimers();
    const { started, reads } = setUp();
    expect(pressKey(editor!, { key: "v", code: "KeyV", ctrlKey: true })).toBe(false);
    firePaste(editor!, { "text/plain": "текст" });
    await vi.advanceTimersByTimeAsync(clipboardFileDelay);
    expect(await started[0]).toEqual([]);
    expect(reads.count).toBe(0);

    pressKey(editor!, { key: "v", code: "KeyV", ctrlKey: true });
    await vi.advanceTimersByTimeAsync(clipboardFileDelay);
    expect(await started[1]).toEqual(copied);
    expect(reads.count).toBe(1);

    pressKey(editor!, { key: "V", code: "KeyV", ctrlKey: true, shiftKey: true });
    expect(started).toHaveLength(2);
  });
});
