// The diary's task-link controller inside the whole page: it loads the open
// entry's links on the diary view, keeps the entry read-only while a link
// operation runs, and every flush of the page waits for that operation.
import type { Editor } from "@tiptap/core";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Entry } from "../core/records";
import { entryA, summaryOf } from "../journal/testEntries";
import { installBackend, type FakeBackend, type Request } from "../testing/backend";
import { installDialogMethods } from "../testing/dialog";
import { removeShell } from "../testing/fakeShell";
import { card, overview } from "../testing/planner";
import { click, flush, get, render, text, type Rendered } from "../testing/render";

let backend: FakeBackend;
let page: Rendered | undefined;

beforeEach(() => {
  installDialogMethods();
  backend = installBackend()
    .answer("status", { exists: true, unlocked: true })
    .answer("settings", { opaque: false, lastEntry: entryA.id, recoveryConfirmed: true })
    .answer("list", [summaryOf(entryA)])
    .answer("get", entryA)
    .answer("dailyBackup", true)
    .answer("setSettings", true)
    .answer("touch", true)
    .answer("plannerOverview", overview())
    .answer("plannerTaskStates", []);
  vi.resetModules();
});

afterEach(async () => {
  await page?.unmount();
  page = undefined;
  removeShell();
});

/** Starts the page on the open entry A; answers the controller that the page made. */
async function startDiary() {
  const { TaskLinkController } = await import("../journal/taskLinkController");
  const activations = vi.spyOn(TaskLinkController.prototype, "activate");
  const { App } = await import("./App");
  page = await render(App, {});
  await flush();
  const controller = activations.mock.contexts[0] as InstanceType<typeof TaskLinkController>;
  const editor = (get(page.container, ".journal-prose") as HTMLElement & { editor: Editor }).editor;
  return { app: page.container, controller, editor, activations };
}

const savedEntry = (request: Request): Entry => ({ ...entryA, ...(request.entry as Entry), revision: 4 });

describe("the task links of the open entry", () => {
  it("are loaded on the diary view, and a link operation holds the entry and every flush of the page", async () => {
    backend.answer("taskLinks", []);
    const { app, controller, editor } = await startDiary();
    expect(backend.types()).toContain("taskLinks");
    const editable = () =>
      [get<HTMLInputElement>(app, ".title-input"), get<HTMLInputElement>(app, 'input[aria-label="Дата записи"]')].map(
        (field) => !field.disabled,
      );
    expect(editable()).toEqual([true, true]);

    let creating: Promise<void> = Promise.resolve();
    await act(async () => {
      creating = controller.create(editor, 5, 10);
    });
    await flush();
    const call = backend.next("createLinkedTask");
    expect(editable()).toEqual([false, false]);
    expect(editor.isEditable).toBe(false);

    // Switching to the planner waits for the operation.
    await click([...app.querySelectorAll("button")].find((button) => text(button) === "Планер")!);
    expect(app.querySelector(".journal-main")).not.toBeNull();

    const fragment = String(call.request.fragment);
    backend.answer("taskLinks", [{ fragmentId: fragment, entryId: entryA.id, taskId: "t1", active: true }]);
    backend.answer("plannerTaskStates", [card("t1", "s1", 0, { title: "слова" })]);
    await act(async () => {
      call.resolve({ entry: savedEntry(call.request), task: card("t1", "s1", 0, { title: "слова" }) });
      await creating;
    });
    await flush();
    expect(JSON.stringify(editor.getJSON())).toContain(fragment);
    // The planner is shown now: the diary's notice went with the diary.
    expect(app.querySelector(".journal-main")).toBeNull();
    expect(document.querySelector(".task-created-notice")).toBeNull();
  });

  it("shows the notice after the error toast and forgets it at a lock", async () => {
    backend.answer("taskLinks", []);
    const { app, controller, editor } = await startDiary();
    backend.answer("createLinkedTask", (request: Request) => ({ entry: savedEntry(request), task: card("t1", "s1", 0) }));
    await act(async () => {
      await controller.create(editor, 5, 10);
    });
    await flush();
    const notice = get(app, ".app > .task-created-notice");
    expect(text(notice)).toContain("Задача создана");

    await act(async () => backend.emit("vault-locked"));
    await flush();
    expect(app.querySelector(".task-created-notice")).toBeNull();
    expect(controller.getSnapshot()).toMatchObject({ notice: null, links: [], busy: false });
  });
});
