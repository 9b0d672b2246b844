// The task dialog's draft logic: what the autosave stores and when, the
// canonical "unchanged" test, the write chain's order, the save with its
// failures, and nothing written once the dialog is gone or finished.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Draft } from "../core/records";
import { installBackend, settle, type FakeBackend } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";
import { changed } from "../testing/planner";
import { canonicalJson, datesInverted, draftDelay, TaskDraftSession } from "./taskDraftSession";
import { taskTexts } from "../core/texts";

vi.hoisted(() => {
  (window as { __odlInApp?: boolean }).__odlInApp = true;
});

let backend: FakeBackend;

beforeEach(() => {
  vi.useFakeTimers();
  backend = installBackend();
});

afterEach(() => {
  vi.useRealTimers();
  removeShell();
});

const stored: Draft = {
  id: "t1",
  title: "Купить хлеб",
  document: { content: [{ content: [{ text: "в пекарне", type: "text" }], type: "paragraph" }], type: "doc" },
  startDate: "2026-03-01",
  deadline: null,
  assigneeId: null,
  revision: 4,
};

/** The same document as the editor emits it: keys in schema order. */
const schemaOrder = { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "в пекарне" }] }] };

const draftWrites = () => backend.requests().filter((request) => request.type === "savePlannerDraft").map((request) => request.draft);

async function afterDelay(): Promise<void> {
  await vi.advanceTimersByTimeAsync(draftDelay);
  await settle();
}

describe("canonical JSON", () => {
  it.each([
    ["key order", { b: 1, a: [{ d: 2, c: 3 }] }, { a: [{ c: 3, d: 2 }], b: 1 }, true],
    ["array order matters", { a: [1, 2] }, { a: [2, 1] }, false],
    ["null differs from a missing key", { a: null }, {}, false],
  ])("%s", (_name, left, right, same) => {
    expect(canonicalJson(left) === canonicalJson(right)).toBe(same);
  });

  it.each([
    ["2026-03-02", "2026-03-01", true],
    ["2026-03-01", "2026-03-01", false],
    ["2026-03-01", null, false],
    [null, "2026-01-01", false],
  ])("start %s and deadline %s inverted: %s", (startDate, deadline, inverted) => {
    expect(datesInverted({ startDate, deadline })).toBe(inverted);
  });
});

describe("autosave", () => {
  beforeEach(() => backend.answer("savePlannerDraft", true));

  it.each<{ name: string; recovered: boolean; edits: Partial<Draft>[]; writes: unknown[]; status: string }>([
    { name: "a title typed is stored once the delay passes", recovered: false, edits: [{ title: "Купить молоко" }], writes: [{ ...stored, title: "Купить молоко" }], status: taskTexts.draftSaved },
    { name: "edits within the delay make one write", recovered: false, edits: [{ title: "К" }, { title: "Ку" }, { deadline: "2026-03-09" }], writes: [{ ...stored, title: "Ку", deadline: "2026-03-09" }], status: taskTexts.draftSaved },
    { name: "the document in schema order is the opening one: nothing stored", recovered: false, edits: [{ document: schemaOrder }], writes: [], status: "" },
    { name: "a continued draft as it was is already stored", recovered: true, edits: [{ document: schemaOrder }], writes: [], status: taskTexts.draftSaved },
    { name: "inverted dates are still stored", recovered: false, edits: [{ deadline: "2026-02-01" }], writes: [{ ...stored, deadline: "2026-02-01" }], status: taskTexts.draftSaved },
  ])("$name", async ({ recovered, edits, writes, status }) => {
    const session = new TaskDraftSession({ initial: stored, recovered, readOnly: false });
    for (const fields of edits) session.edit(fields);
    expect(session.getSnapshot().status).toBe(taskTexts.draftUnsaved);
    expect(draftWrites()).toEqual([]);
    await afterDelay();
    expect(draftWrites()).toEqual(writes);
    expect(session.getSnapshot().status).toBe(status);
  });

  it("typing back to the opening value removes the stored draft and clears the status", async () => {
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: false });
    session.edit({ title: "Другое" });
    await afterDelay();
    session.edit({ title: stored.title });
    await afterDelay();
    expect(draftWrites()).toEqual([{ ...stored, title: "Другое" }, null]);
    expect(session.getSnapshot().status).toBe("");
    expect(session.isUnchanged()).toBe(true);
  });

  it("a continued draft never counts as unchanged", () => {
    expect(new TaskDraftSession({ initial: stored, recovered: true, readOnly: false }).isUnchanged()).toBe(false);
    expect(new TaskDraftSession({ initial: stored, recovered: false, readOnly: false }).isUnchanged()).toBe(true);
  });

  it("a failed write shows its text and the next edit tries again", async () => {
    backend.hold("savePlannerDraft");
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: false });
    session.edit({ title: "А" });
    await afterDelay();
    backend.next("savePlannerDraft").reject("Не удалось сохранить черновик");
    await settle();
    expect(session.getSnapshot()).toMatchObject({ error: "Не удалось сохранить черновик", status: taskTexts.draftFailed });
    backend.answer("savePlannerDraft", true);
    session.edit({ title: "Б" });
    await afterDelay();
    expect(draftWrites().at(-1)).toEqual({ ...stored, title: "Б" });
    expect(session.getSnapshot()).toMatchObject({ error: "", status: taskTexts.draftSaved });
  });

  it("an edit made while a write is in flight is reported as unsaved, then written", async () => {
    backend.hold("savePlannerDraft");
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: false });
    session.edit({ title: "А" });
    await afterDelay();
    expect(session.getSnapshot().status).toBe(taskTexts.draftSaving);
    session.edit({ title: "АБ" });
    backend.next("savePlannerDraft").resolve(true);
    await settle();
    expect(session.getSnapshot().status).toBe(taskTexts.draftUnsaved);
    await afterDelay();
    backend.next("savePlannerDraft").resolve(true);
    await settle();
    expect(draftWrites()).toEqual([{ ...stored, title: "А" }, { ...stored, title: "АБ" }]);
    expect(session.getSnapshot().status).toBe(taskTexts.draftSaved);
  });

  it("a read-only dialog writes nothing", async () => {
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: true });
    session.edit({ title: "А" });
    await session.flush();
    await afterDelay();
    expect(backend.requests()).toEqual([]);
  });

  it("after the dialog is removed the queued work fails and no timer writes", async () => {
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: false });
    session.edit({ title: "А" });
    session.close();
    await afterDelay();
    await expect(session.writeDraft()).rejects.toThrow(taskTexts.closedDialog);
    expect(backend.requests()).toEqual([]);
  });
});

describe("save and discard", () => {
  it("the save stores the current draft first, then sends it as the task", async () => {
    const answer = changed([]);
    backend.answer("savePlannerDraft", true).answer("plannerChange", answer);
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: false });
    session.edit({ title: "Купить молоко" });
    const reply = await session.save();
    expect(reply).toEqual(answer);
    const edited = { ...stored, title: "Купить молоко" };
    expect(backend.requests()).toEqual([
      { type: "savePlannerDraft", draft: edited },
      { type: "plannerChange", change: { action: "save", draft: edited } },
    ]);
    await afterDelay();
    await session.writeDraft();
    expect(backend.requests()).toHaveLength(2);
  });

  it.each([
    ["the task changed meanwhile", "Задача изменилась. Откройте её заново."],
    ["an archived assignee", "Исполнитель в архиве. Выберите другого или восстановите его."],
    ["the store failed", "Не удалось сохранить Планер"],
  ])("a save refused because of %s shows the text and goes back to editing", async (_name, refusal) => {
    backend.answer("savePlannerDraft", true).answer("plannerChange", () => {
      throw refusal;
    });
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: false });
    session.edit({ title: "Купить молоко" });
    expect(await session.save()).toBeNull();
    expect(session.getSnapshot()).toMatchObject({ error: refusal, busy: false, editorLocked: false, draft: { title: "Купить молоко" } });
    session.edit({ title: "Купить кефир" });
    await afterDelay();
    expect(draftWrites().at(-1)).toEqual({ ...stored, title: "Купить кефир" });
  });

  it("a save with inverted dates sends nothing", async () => {
    const session = new TaskDraftSession({ initial: { ...stored, deadline: "2026-01-01" }, recovered: false, readOnly: false });
    expect(await session.save()).toBeNull();
    expect(backend.requests()).toEqual([]);
  });

  it("a draft write queued before the save is sent before it, and the draft sent last is the one stored", async () => {
    backend.hold("savePlannerDraft").answer("plannerChange", changed([]));
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: false });
    session.edit({ title: "А" });
    await afterDelay();
    session.edit({ title: "АБ" });
    const saving = session.save();
    backend.next("savePlannerDraft").resolve(true);
    await settle();
    backend.next("savePlannerDraft").resolve(true);
    await saving;
    expect(backend.types()).toEqual(["savePlannerDraft", "savePlannerDraft", "plannerChange"]);
    expect(backend.requests().at(-1)).toEqual({ type: "plannerChange", change: { action: "save", draft: { ...stored, title: "АБ" } } });
  });

  it("the save and the discard wait for image imports; the discard waits for failed ones too", async () => {
    backend.answer("savePlannerDraft", true);
    const session = new TaskDraftSession({ initial: stored, recovered: false, readOnly: false });
    let finish = () => {};
    session.trackImport(new Promise<void>((_resolve, reject) => (finish = () => reject(new Error("Не удалось вставить")))));
    expect(session.getSnapshot().imports).toBe(1);
    const discarding = session.discard();
    await settle();
    expect(backend.requests()).toEqual([]);
    finish();
    expect(await discarding).toBe(true);
    expect(draftWrites()).toEqual([null]);
    expect(session.getSnapshot().imports).toBe(0);
  });

  it("a failed discard keeps the dialog open and usable", async () => {
    backend.answer("savePlannerDraft", () => {
      throw "Не удалось сохранить черновик";
    });
    const session = new TaskDraftSession({ initial: stored, recovered: true, readOnly: false });
    expect(await session.discard()).toBe(false);
    expect(session.getSnapshot()).toMatchObject({ error: "Не удалось сохранить черновик", busy: false, editorLocked: false });
  });
});
