// The diary's task-link controller against a scripted back end and a real
// editor: loading the links, making a task from text and taking it back,
// opening a linked task, and the answers that must no longer count.
import type { Editor } from "@tiptap/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocNode, Draft, Entry, Task, TaskLink } from "../core/records";
import { errorText } from "../core/request";
import { turnOf } from "../core/store";
import { docJSON, dropEditor, makeEditor } from "../editor/editorTestKit";
import { fragmentRanges } from "../editor/taskLinks/taskLinkRanges";
import { installBackend, settle, type FakeBackend, type Request } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";
import { card, overview } from "../testing/planner";
import { TaskLinkController, taskNoticeMs, type TaskLinkHost } from "./taskLinkController";
import { entryA } from "./testEntries";

vi.hoisted(() => {
  (window as { __odlInApp?: boolean }).__odlInApp = true;
});

let backend: FakeBackend;
let editor: Editor | undefined;

beforeEach(() => {
  backend = installBackend();
});

afterEach(() => {
  if (editor && !editor.isDestroyed) dropEditor(editor);
  editor = undefined;
  vi.useRealTimers();
  removeShell();
});

const link = (fragmentId: string, taskId: string, entryId = entryA.id, active = true): TaskLink => ({
  fragmentId,
  entryId,
  taskId,
  active,
});

/** The controller with a host whose entry, epoch and calls the test sees. */
function harness(entry: Entry | null = entryA) {
  const state = { epoch: 0, entry, errors: [] as string[], applied: [] as Entry[], calls: [] as string[] };
  const host: TaskLinkHost = {
    turn: () => turnOf(() => state.epoch),
    getEntry: () => state.entry,
    flushDiary: vi.fn(async () => void state.calls.push("flushDiary")),
    apply: (saved) => {
      state.applied.push(saved);
      state.entry = saved;
    },
    refresh: vi.fn(async () => void state.calls.push("refresh")),
    error: (failure) => state.errors.push(errorText(failure)),
    jump: vi.fn(async () => undefined),
  };
  const controller = new TaskLinkController(host);
  return { controller, host, state, snapshot: () => controller.getSnapshot() };
}

/** An editor showing the entry, handed to the controller as the diary's does. */
function editorFor(controller: TaskLinkController, document: DocNode = entryA.document): Editor {
  editor = makeEditor(document, true, { confirmUnlink: () => undefined });
  controller.ready(editor);
  return editor;
}

const marked = (target: Editor) => Object.fromEntries(fragmentRanges(target.state.doc));
const sent = (type: string) => backend.requests().filter((request) => request.type === type);

describe("refreshing the links", () => {
  it("keeps the open entry's rows in their order, with each task's title and state", async () => {
    const { controller } = harness();
    backend
      .answer("taskLinks", [
        link("f-open", "t-open"),
        link("f-other", "t-other", "another-entry"),
        link("f-done", "t-done"),
        link("f-archived", "t-archived", entryA.id, false),
        link("f-trash", "t-trash"),
        link("f-purged", "t-purged"),
        link("f-untitled", "t-untitled"),
      ])
      .answer("plannerOverview", overview())
      .answer("plannerTaskStates", [
        card("t-open", "s1", 0, { title: "Купить молоко" }),
        card("t-done", "s2", 1, { title: "Позвонить" }),
        card("t-archived", "s2", 2, { title: "Старое", archived: true }),
        card("t-trash", "s1", 3, { title: "Лишнее", deleted: true, archived: true }),
        card("t-untitled", null, 4, { title: "" }),
      ]);
    await controller.refreshLinks();

    expect(sent("plannerTaskStates").map((request) => request.ids)).toEqual([
      ["t-open", "t-done", "t-archived", "t-trash", "t-purged", "t-untitled"],
    ]);
    expect(controller.getSnapshot().links.map(({ fragmentId, active, title, completed, status }) => [fragmentId, active, title, completed, status])).toEqual([
      ["f-open", true, "Купить молоко", false, "Не выполнена"],
      ["f-done", true, "Позвонить", true, "Выполнена"],
      ["f-archived", false, "Старое", true, "В архиве"],
      ["f-trash", true, "Лишнее", false, "В корзине"],
      ["f-purged", true, "Задача недоступна", false, "Не выполнена"],
      ["f-untitled", true, "Задача недоступна", false, "Не выполнена"],
    ]);
  });

  it("asks for the states of more than 100 tasks in chunks of 100, one after another", async () => {
    const { controller, snapshot } = harness();
    const rows = Array.from({ length: 250 }, (_, index) => link(`f${index}`, `t${index}`));
    backend.answer("taskLinks", rows).answer("plannerOverview", overview());
    const refreshing = controller.refreshLinks();
    const sizes: number[] = [];
    for (let chunk = 0; chunk < 3; chunk += 1) {
      await settle();
      expect(backend.waiting("plannerTaskStates")).toHaveLength(1);
      const call = backend.next("plannerTaskStates");
      const ids = call.request.ids as string[];
      sizes.push(ids.length);
      call.resolve(ids.map((id, index) => card(id, "s1", index, { title: id })));
    }
    await refreshing;
    expect(sizes).toEqual([100, 100, 50]);
    expect(snapshot().links.map((item) => item.title)).toEqual(rows.map((row) => row.taskId));
  });

  it("sends no further request when the entry has no links", async () => {
    const { controller, snapshot } = harness();
    backend.answer("taskLinks", [link("f1", "t1", "another-entry")]);
    await controller.refreshLinks();
    expect(backend.types()).toEqual(["taskLinks"]);
    expect(snapshot().links).toEqual([]);
  });

  it.each([
    ["a lock", (state: { epoch: number }) => void (state.epoch += 1)],
    ["a newer refresh", (_state: { epoch: number }, controller: TaskLinkController) => void controller.refreshLinks()],
  ])("drops the answers that come after %s", async (_name, intervene) => {
    const { controller, state, snapshot } = harness();
    const older = controller.refreshLinks();
    intervene(state, controller);
    backend.next("taskLinks").resolve([link("f1", "t1")]);
    await older;
    expect(snapshot().links).toEqual([]);
    expect(sent("plannerOverview")).toEqual([]);
  });
});

/** Answers the links refresh that follows a creation or an undo. */
function answerRefresh(links: TaskLink[], tasks: Task[]): void {
  backend.answer("taskLinks", links).answer("plannerOverview", overview()).answer("plannerTaskStates", tasks);
}

const createdTask = card("t-new", "s1", 0, { title: "слова", revision: 1 });

/** The back end's answer to `createLinkedTask`: the entry saved with the new revision. */
function savedEntry(request: Request): Entry {
  const entry = request.entry as Entry;
  return { ...entryA, ...entry, revision: entry.revision + 1 };
}

/** Makes "слова" (5..10) a task and lets the back end accept it. */
async function created() {
  const run = harness();
  const target = editorFor(run.controller);
  target.commands.setTextSelection({ from: 5, to: 10 });
  answerRefresh([], []);
  const creating = run.controller.create(target, 5, 10);
  await settle();
  const call = backend.next("createLinkedTask");
  const fragment = String(call.request.fragment);
  answerRefresh([link(fragment, createdTask.id)], [createdTask]);
  call.resolve({ entry: savedEntry(call.request), task: createdTask });
  await creating;
  return { ...run, editor: target, fragment, request: call.request };
}

describe("making a task from selected text", () => {
  it("saves first, sends the entry with the new marks, and shows them only once the back end answered", async () => {
    const { controller, state, snapshot } = harness();
    const target = editorFor(controller);
    const updates = vi.fn();
    target.on("update", updates);
    target.commands.setTextSelection({ from: 5, to: 10 });
    const creating = controller.create(target, 5, 10);
    await settle();

    const call = backend.next("createLinkedTask");
    const fragment = String(call.request.fragment);
    expect(state.calls).toEqual(["flushDiary"]);
    expect(call.request.operation).not.toBe(fragment);
    expect(call.request.entry).toEqual({
      id: entryA.id,
      date: entryA.date,
      title: entryA.title,
      revision: 3,
      document: {
        type: "doc",
        content: [
          {
            type: "paragraph",
            content: [
              { type: "text", text: "три " },
              { type: "text", text: "слова", marks: [{ type: "taskLink", attrs: { fragmentId: fragment } }] },
              { type: "text", text: " здесь" },
            ],
          },
        ],
      },
    });
    // In flight: busy, read-only, and no mark on screen yet.
    expect(snapshot().busy).toBe(true);
    expect(target.isEditable).toBe(false);
    expect(marked(target)).toEqual({});

    answerRefresh([link(fragment, createdTask.id)], [createdTask]);
    call.resolve({ entry: savedEntry(call.request), task: createdTask });
    await creating;

    expect(marked(target)).toEqual({ [fragment]: { from: 5, to: 10 } });
    expect(updates).not.toHaveBeenCalled();
    expect(state.applied.map((entry) => entry.revision)).toEqual([4]);
    expect(snapshot()).toMatchObject({ busy: false, notice: { fragmentId: fragment, task: createdTask } });
    expect(snapshot().links.map((item) => [item.fragmentId, item.title])).toEqual([[fragment, "слова"]]);
    expect(state.calls).toEqual(["flushDiary", "refresh"]);
    expect(target.isEditable).toBe(true);
  });

  it("links the text the selection was made on, even when edits land while the entry is saved", async () => {
    const { controller, host } = harness();
    const target = editorFor(controller);
    let saved = () => {};
    vi.mocked(host.flushDiary).mockImplementation(() => new Promise<void>((resolve) => (saved = resolve)));
    target.commands.setTextSelection({ from: 5, to: 10 });
    const creating = controller.create(target, 5, 10);
    target.commands.insertContentAt(1, "ещё ");
    saved();
    await settle();
    const call = backend.next("createLinkedTask");
    const [paragraph] = (call.request.entry as Entry).document.content ?? [];
    expect(paragraph.content?.map((node) => [node.text, node.marks?.length ?? 0])).toEqual([
      ["ещё три ", 0],
      ["слова", 1],
      [" здесь", 0],
    ]);
    call.reject("Выделение изменилось. Повторите действие.");
    await creating;
  });

  it("shows a refusal, adds no mark and leaves the entry editable", async () => {
    const { controller, state, snapshot } = harness();
    const target = editorFor(controller);
    const before = docJSON(target);
    const creating = controller.create(target, 5, 10);
    await settle();
    backend.next("createLinkedTask").reject("Выделение изменилось. Повторите действие.");
    await creating;
    expect(state.errors).toEqual(["Выделение изменилось. Повторите действие."]);
    expect(docJSON(target)).toEqual(before);
    expect(target.isEditable).toBe(true);
    expect(snapshot()).toMatchObject({ busy: false, notice: null });
    expect(state.applied).toEqual([]);
  });

  it("drops the answer that comes after a lock: no mark, no entry, no notice, no error", async () => {
    const { controller, state, snapshot } = harness();
    const target = editorFor(controller);
    const creating = controller.create(target, 5, 10);
    await settle();
    state.epoch += 1;
    const call = backend.next("createLinkedTask");
    call.resolve({ entry: savedEntry(call.request), task: createdTask });
    await creating;
    expect(marked(target)).toEqual({});
    expect(state.applied).toEqual([]);
    expect(state.errors).toEqual([]);
    expect(snapshot().notice).toBeNull();
    expect(backend.types()).toEqual(["createLinkedTask"]);
  });

  it.each([
    ["no entry is open", null],
    ["the entry is in the trash", { ...entryA, deleted: true }],
  ])("sends nothing when %s", async (_name, entry) => {
    const { controller, state, snapshot } = harness(entry);
    const target = editorFor(controller);
    await controller.create(target, 5, 10);
    expect(backend.types()).toEqual([]);
    expect(state.errors).toEqual([]);
    expect(snapshot().busy).toBe(false);
  });

  it("keeps the notice for 10 seconds", async () => {
    vi.useFakeTimers();
    const { snapshot, fragment } = await created();
    vi.advanceTimersByTime(taskNoticeMs - 1);
    expect(snapshot().notice?.fragmentId).toBe(fragment);
    vi.advanceTimersByTime(1);
    expect(snapshot().notice).toBeNull();
  });
});

describe("taking a created task back", () => {
  it("sends the entry without the marks and the created task's revision, then forgets the notice", async () => {
    const { controller, editor: target, fragment, state, snapshot } = await created();
    state.calls.length = 0;
    answerRefresh([], []);
    const undoing = controller.undo();
    await settle();
    const call = backend.next("undoLinkedTask");
    expect(call.request).toMatchObject({ fragment, revision: createdTask.revision, entry: { revision: 4, document: entryA.document } });
    expect(target.isEditable).toBe(false);
    call.resolve({ ...(state.entry as Entry), document: entryA.document, revision: 5 });
    await undoing;

    expect(marked(target)).toEqual({});
    expect(state.applied.at(-1)?.revision).toBe(5);
    expect(state.calls).toEqual(["flushDiary", "refresh"]);
    expect(snapshot()).toMatchObject({ notice: null, links: [], busy: false });
    expect(target.isEditable).toBe(true);
  });

  type Created = Awaited<ReturnType<typeof created>>;
  it.each([
    ["the notice has expired", "Связь уже изменилась. Отмена недоступна.", () => vi.advanceTimersByTime(taskNoticeMs)],
    [
      "the fragment left the text",
      "Связь уже изменилась. Отмена недоступна.",
      // The user confirmed the unlink: the edit went through.
      ({ editor: target }: Created) =>
        target.view.dispatch(target.state.tr.delete(1, target.state.doc.content.size - 1).setMeta("taskLinkApproved", true)),
    ],
    [
      "the back end refuses",
      "Задача уже изменилась. Отмена недоступна.",
      () =>
        backend.answer("undoLinkedTask", () => {
          throw "Задача уже изменилась. Отмена недоступна.";
        }),
    ],
  ])("fails when %s, and the marks stay as they are", async (_name, message, intervene: (run: Created) => void) => {
    vi.useFakeTimers();
    const run = await created();
    intervene(run);
    const kept = marked(run.editor);
    await run.controller.undo();
    expect(run.state.errors).toEqual([message]);
    expect(marked(run.editor)).toEqual(kept);
    expect(run.editor.isEditable).toBe(true);
  });
});

describe("opening a linked task", () => {
  const task = { ...card("t1", "s1", 0, { title: "Отчёт", revision: 3 }), document: entryA.document };
  const draftOf = (id: string): Draft => ({ id, title: "Черновик", document: entryA.document, startDate: null, deadline: null, assigneeId: null, revision: 3 });

  it.each([
    ["no draft is stored", null, false, null],
    ["the task's own draft is stored", "t1", true, draftOf("t1")],
    ["another task's draft is stored", "t2", false, null],
  ])("opens it when %s", async (_name, draftId, asksDraft, draft) => {
    const { controller, snapshot, state } = harness();
    backend
      .answer("taskLinks", [link("f1", "t1", "another-entry")])
      .answer("plannerOverview", overview({ draftId }))
      .answer("getPlannerTask", task)
      .answer("getPlannerDraft", draft);
    controller.open("f1");
    await settle();
    expect(state.calls).toEqual(["flushDiary"]);
    expect(sent("getPlannerTask")).toEqual([{ type: "getPlannerTask", id: "t1" }]);
    expect(sent("getPlannerDraft")).toHaveLength(asksDraft ? 1 : 0);
    expect(snapshot().opened).toEqual({ task, draft, draftId });
  });

  it.each([
    ["the link is no longer listed", "Задача недоступна", [link("f-other", "t1")], null],
    ["the stored draft changed meanwhile", "Черновик изменился", [link("f1", "t1")], draftOf("t2")],
  ])("fails when %s", async (_name, message, links, draft) => {
    const { controller, snapshot, state } = harness();
    backend
      .answer("taskLinks", links)
      .answer("plannerOverview", overview({ draftId: "t1" }))
      .answer("getPlannerTask", task)
      .answer("getPlannerDraft", draft);
    controller.open("f1");
    await settle();
    expect(state.errors).toEqual([message]);
    expect(snapshot().opened).toBeNull();
  });

  it("takes only the newest opening, and nothing after a lock", async () => {
    const { controller, snapshot, state } = harness();
    backend.answer("taskLinks", [link("f1", "t1"), link("f2", "t2")]).answer("plannerOverview", overview());
    controller.open("f1");
    controller.open("f2");
    await settle();
    const [first, second] = backend.waiting("getPlannerTask");
    second.resolve({ ...task, id: "t2" });
    first.resolve(task);
    await settle();
    expect(snapshot().opened?.task.id).toBe("t2");

    controller.open("f1");
    await settle();
    state.epoch += 1;
    backend.next("getPlannerTask").reject("Задача не найдена");
    await settle();
    expect(snapshot().opened?.task.id).toBe("t2");
    expect(state.errors).toEqual([]);
  });
});

describe("one link operation at a time", () => {
  it("ignores a second operation while one runs, and the flush waits for it and then for the dialog", async () => {
    const { controller, snapshot } = harness();
    const target = editorFor(controller);
    const creating = controller.create(target, 5, 10);
    await settle();
    await controller.create(target, 1, 4);
    await controller.undo();
    expect(backend.types()).toEqual(["createLinkedTask"]);

    const order: string[] = [];
    controller.setDialogFlush(async () => void order.push("dialog"));
    const flushed = controller.flush().then(() => order.push("flushed"));
    await settle();
    expect(order).toEqual([]);
    const call = backend.next("createLinkedTask");
    answerRefresh([], []);
    call.resolve({ entry: savedEntry(call.request), task: createdTask });
    await creating;
    await flushed;
    expect(order).toEqual(["dialog", "flushed"]);
    expect(snapshot().busy).toBe(false);
  });

  it("forgets links, notice, task and editor when it becomes inactive", async () => {
    const run = await created();
    run.controller.activate(false);
    expect(run.snapshot()).toEqual({ links: [], opened: null, notice: null, busy: false });
    backend.answer("taskLinks", [link(run.fragment, createdTask.id)]);
    run.controller.activate(true);
    await settle();
    expect(run.snapshot().links.map((item) => item.fragmentId)).toEqual([run.fragment]);
  });
});
