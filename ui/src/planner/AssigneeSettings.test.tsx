// The assignee editor and its dialog: the name check, what each change sends,
// the list refreshed after every change, and the dialog's guarded close.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Assignee } from "../core/records";
import { installBackend, type FakeBackend } from "../testing/backend";
import { installDialogMethods } from "../testing/dialog";
import { removeShell } from "../testing/fakeShell";
import { click, fire, flush, get, render, text, typeInto, type Rendered } from "../testing/render";
import { AssigneeDialog } from "./AssigneeDialog";
import { assigneeNameProblem } from "./assigneeName";
import { AssigneeSettings } from "./AssigneeSettings";
import { assignee } from "./testPlanner";
import { plannerSettingsTexts } from "../core/texts";

vi.hoisted(() => {
  (window as { __odlInApp?: boolean }).__odlInApp = true;
});

let backend: FakeBackend;
let view: Rendered | undefined;
let stored: Assignee[];

beforeEach(() => {
  installDialogMethods();
  stored = [assignee("a2", "Яна"), assignee("a1", "Борис"), assignee("a3", "Анна", { archived: true })];
  backend = installBackend().answer("assignees", () => stored);
});

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  removeShell();
});

describe("the name check", () => {
  it.each([
    ["a plain name", "Анна", ""],
    ["several spaces between words", "Анна   Петровна", ""],
    ["spaces only", " \u00a0\u2003 ", plannerSettingsTexts.assigneeNameRule],
    ["101 letters", "я".repeat(101), plannerSettingsTexts.assigneeNameRule],
    ["100 letters", "я".repeat(100), ""],
    ["100 letters once white space runs are one space", `${"я".repeat(50)}\t\n ${"я".repeat(49)}`, ""],
    ["100 letters composed by NFC", "е\u0308".repeat(100), ""],
    ["100 astral letters", "𝔸".repeat(100), ""],
  ])("%s", (_name, input, problem) => {
    expect(assigneeNameProblem(input)).toBe(problem);
  });
});

const buttonNamed = (scope: HTMLElement, name: string) => [...scope.querySelectorAll("button")].find((item) => text(item) === name)!;
const labelled = <E extends HTMLElement>(scope: HTMLElement, label: string) => get<E>(scope, `[aria-label="${label}"]`);
const changes = () => backend.requests().filter((request) => request.type === "assigneeChange").map((request) => request.change);
const names = (page: HTMLElement) => [...page.querySelectorAll(".assignee-row > span")].map((span) => text(span));

async function showEditor(props = {}): Promise<HTMLElement> {
  view = await render(AssigneeSettings, props);
  await flush();
  return view.container;
}

describe("the editor", () => {
  it("lists by name, hides the archived until asked, and sends a name as typed", async () => {
    backend.answer("assigneeChange", () => {
      stored = [...stored, assignee("new", "Вера Павловна")];
      return stored;
    });
    const created: string[] = [];
    const page = await showEditor({ onCreated: (id: string) => created.push(id) });
    expect(names(page)).toEqual(["Борис", "Яна"]);
    await click(get(page, ".assignee-archived-toggle input"));
    expect(names(page)).toEqual(["Анна · В архиве", "Борис", "Яна"]);
    await typeInto(labelled(page, "Имя исполнителя"), "Вера   Павловна");
    await click(buttonNamed(page, "Добавить исполнителя"));
    await flush();
    const [change] = changes() as { id: string }[];
    expect(change).toMatchObject({ action: "create", name: "Вера   Павловна" });
    expect(created).toEqual([change.id]);
    expect(labelled<HTMLInputElement>(page, "Имя исполнителя").value).toBe("");
    expect(names(page)).toContain("Вера Павловна");
  });

  it.each([
    ["spaces only keep the button disabled", "   ", true, ""],
    ["101 letters are refused without a request", "я".repeat(101), false, plannerSettingsTexts.assigneeNameRule],
  ])("%s", async (_name, input, disabled, alert) => {
    const page = await showEditor();
    await typeInto(labelled(page, "Имя исполнителя"), input);
    const add = buttonNamed(page, "Добавить исполнителя");
    expect(add.disabled).toBe(disabled);
    if (!disabled) await click(add);
    expect(text(page.querySelector("[role=alert]"))).toBe(alert);
    expect(changes()).toEqual([]);
  });

  it("a create that failed and is pressed again sends the same id, and the list is fetched after each try", async () => {
    backend.answer("assigneeChange", () => {
      throw "Не удалось сохранить исполнителей";
    });
    const page = await showEditor();
    await typeInto(labelled(page, "Имя исполнителя"), "Вера");
    await click(buttonNamed(page, "Добавить исполнителя"));
    await flush();
    expect(text(page.querySelector("[role=alert]"))).toBe("Не удалось сохранить исполнителей");
    await click(buttonNamed(page, "Добавить исполнителя"));
    await flush();
    const [first, second] = changes() as { id: string }[];
    expect(second.id).toBe(first.id);
    expect(backend.types().filter((type) => type === "assignees")).toHaveLength(3);
  });

  it.each([
    ["emptied", ""],
    ["changed", "Вера Н."],
  ])("a refusal goes once the name is %s", async (_name, next) => {
    backend.answer("assigneeChange", () => {
      throw "Исполнитель с таким именем уже существует";
    });
    const page = await showEditor();
    const input = labelled<HTMLInputElement>(page, "Имя исполнителя");
    await typeInto(input, "Борис");
    await click(buttonNamed(page, "Добавить исполнителя"));
    await flush();
    expect(text(page.querySelector("[role=alert]"))).toBe("Исполнитель с таким именем уже существует");
    await typeInto(input, next);
    expect(page.querySelector("[role=alert]")).toBeNull();
  });

  it("a rename refused for a stale revision shows the text and the refetched name", async () => {
    const page = await showEditor();
    await click(labelled(page, "Переименовать Борис"));
    expect(labelled<HTMLInputElement>(page, "Имя исполнителя").value).toBe("Борис");
    await typeInto(labelled(page, "Имя исполнителя"), "Борис Ильич");
    backend.answer("assigneeChange", () => {
      stored = stored.map((item) => (item.id === "a1" ? { ...item, name: "Бориска", revision: 2 } : item));
      throw "Исполнитель изменился. Список обновлён; повторите действие.";
    });
    await click(buttonNamed(page, "Сохранить имя"));
    await flush();
    expect(changes()).toEqual([{ action: "rename", id: "a1", revision: 1, name: "Борис Ильич" }]);
    expect(text(page.querySelector("[role=alert]"))).toBe("Исполнитель изменился. Список обновлён; повторите действие.");
    expect(names(page)).toEqual(["Бориска", "Яна"]);
  });

  it("archiving asks first, restoring does not", async () => {
    backend.answer("assigneeChange", []);
    const page = await showEditor();
    await click(labelled(page, "Архивировать Яна"));
    expect(changes()).toEqual([]);
    expect(text(get(page, ".assignee-confirm p"))).toBe("Архивировать «Яна»? Существующие назначения сохранятся.");
    await click(buttonNamed(page, "Архивировать исполнителя"));
    await flush();
    await click(get(page, ".assignee-archived-toggle input"));
    await click(labelled(page, "Восстановить Анна"));
    await flush();
    expect(changes()).toEqual([
      { action: "archive", id: "a2", revision: 1, archived: true },
      { action: "archive", id: "a3", revision: 1, archived: false },
    ]);
    expect(page.querySelector(".assignee-confirm")).toBeNull();
  });
});

describe("the dialog", () => {
  it.each([
    ["an empty input closes at once", "", 1],
    ["a typed name asks first", "Вера", 0],
  ])("%s", async (_name, typed, closes) => {
    let closed = 0;
    view = await render(AssigneeDialog, { onCreated: () => {}, onClose: () => (closed += 1) });
    await flush();
    const page = view.container;
    if (typed !== "") await typeInto(labelled(page, "Имя исполнителя"), typed);
    const cancel = new Event("cancel", { cancelable: true });
    await fire(get(page, "dialog"), cancel);
    expect(cancel.defaultPrevented).toBe(true);
    expect(closed).toBe(closes);
    expect(text(page.querySelector("footer"))).toBe(closes ? "" : "Закрыть без сохранения введённого имени?ПродолжитьЗакрыть без сохранения");
    if (!closes) {
      await click(buttonNamed(page, "Закрыть без сохранения"));
      expect(closed).toBe(1);
    }
  });
});
