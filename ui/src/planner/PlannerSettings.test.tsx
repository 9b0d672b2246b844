// The stage settings: the controls' limits, what a save and a removal send,
// and what a refusal leaves in place.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlannerOverview, Stage } from "../core/records";
import { installBackend, type FakeBackend } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";
import { click, flush, get, render, text, typeInto, type Rendered } from "../testing/render";
import { PlannerSettings, plannerUpdatedEvent } from "./PlannerSettings";
import { canSaveStages, stageChange, swapStages } from "./stageEdits";
import { overview } from "./testPlanner";

vi.hoisted(() => {
  (window as { __odlInApp?: boolean }).__odlInApp = true;
});

let backend: FakeBackend;
let view: Rendered | undefined;

beforeEach(() => {
  backend = installBackend().answer("assignees", []);
});

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  removeShell();
});

const [s1, s2, s3] = overview.stages;

describe("stage edits", () => {
  it.each<[string, Stage[], boolean]>([
    ["titles all set", overview.stages, true],
    ["a title of spaces", [s1, { ...s2, title: "  \t" }], false],
    ["an empty title", [{ ...s1, title: "" }], false],
    ["a title with spaces around", [{ ...s1, title: " Идеи " }], true],
  ])("%s: can save %s", (_name, stages, can) => {
    expect(canSaveStages(stages)).toBe(can);
  });

  it.each<[number, -1 | 1, string[]]>([
    [1, -1, ["s2", "s1", "s3"]],
    [1, 1, ["s1", "s3", "s2"]],
    [0, -1, ["s1", "s2", "s3"]],
    [2, 1, ["s1", "s2", "s3"]],
  ])("moving stage %s by %s", (index, step, order) => {
    expect(swapStages(overview.stages, index, step).map((stage) => stage.id)).toEqual(order);
  });

  it.each([
    ["a plain save", null, "s1", { stages: overview.stages, removed: null, destination: null }],
    ["a removal into a stage", "s2", "s3", { stages: [s1, s3], removed: "s2", destination: "s3" }],
    ["a removal into the inbox", "s2", "", { stages: [s1, s3], removed: "s2", destination: null }],
  ])("%s", (_name, removed, destination, expected) => {
    expect(stageChange(overview.stages, 7, removed, destination)).toEqual({ action: "stages", revision: 7, ...expected });
  });
});

async function show(copy: PlannerOverview = overview): Promise<HTMLElement> {
  backend.answer("plannerOverview", copy);
  view = await render(PlannerSettings, {});
  await flush();
  return view.container;
}

const button = (scope: HTMLElement, label: string) => get<HTMLButtonElement>(scope, `button[aria-label="${label}"]`);
const buttonNamed = (scope: HTMLElement, name: string) => [...scope.querySelectorAll("button")].find((item) => text(item) === name)!;
const sentChange = () => backend.requests().filter((request) => request.type === "plannerChange").at(-1)?.change;

describe("the section", () => {
  it("numbers its controls, keeps the ends from moving out and disables the save for a blank title", async () => {
    const page = await show();
    expect([button(page, "Поднять стадию 1").disabled, button(page, "Опустить стадию 1").disabled, button(page, "Опустить стадию 3").disabled]).toEqual([true, false, true]);
    await typeInto(get(page, 'input[aria-label="Название стадии 2"]'), "   ");
    expect(buttonNamed(page, "Сохранить стадии").disabled).toBe(true);
    expect(button(page, "Удалить стадию 1").disabled).toBe(false);
  });

  it("with one stage both of its arrows are disabled", async () => {
    const page = await show({ ...overview, stages: [s1] });
    expect([button(page, "Поднять стадию 1").disabled, button(page, "Опустить стадию 1").disabled]).toEqual([true, true]);
  });

  it("a save sends the edited list and takes the reply's revision, so a second save in a row names it", async () => {
    const replies = [{ ...overview, revision: 8, changed: [] }, { ...overview, revision: 9, changed: [] }];
    backend.answer("plannerChange", () => replies.shift()!);
    const heard: unknown[] = [];
    const listen = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener(plannerUpdatedEvent, listen);
    const page = await show();
    await click(buttonNamed(page, "+ Добавить стадию"));
    await click(buttonNamed(page, "Сохранить стадии"));
    await flush();
    const first = sentChange() as { stages: Stage[]; revision: number };
    expect(first.revision).toBe(7);
    expect(first.stages.at(-1)).toMatchObject({ title: "Новая стадия", completed: false });
    await click(buttonNamed(page, "Сохранить стадии"));
    await flush();
    expect(sentChange()).toMatchObject({ revision: 8, removed: null, destination: null });
    window.removeEventListener(plannerUpdatedEvent, listen);
    expect(heard).toHaveLength(2);
  });

  it("a removal offers every other stage, sends the other edits with it and a refusal keeps them", async () => {
    backend.answer("plannerChange", () => {
      throw "Проверьте названия стадий";
    });
    const page = await show();
    await typeInto(get(page, 'input[aria-label="Название стадии 1"]'), " ");
    await click(button(page, "Удалить стадию 2"));
    const select = get<HTMLSelectElement>(page, 'select[aria-label="Куда перенести задачи"]');
    expect([...select.options].map((option) => [option.value, option.textContent])).toEqual([["", "Входящие"], ["s1", " "], ["s3", "Готово"]]);
    await click(buttonNamed(page, "Удалить стадию"));
    await flush();
    expect(sentChange()).toEqual({ action: "stages", stages: [{ ...s1, title: " " }, s3], revision: 7, removed: "s2", destination: null });
    expect(text(page.querySelector("[role=alert]"))).toBe("Проверьте названия стадий");
    expect(get<HTMLInputElement>(page, 'input[aria-label="Название стадии 1"]').value).toBe(" ");
    expect(page.querySelector(".stage-removal")).not.toBeNull();
  });

  it("a stored draft disables the stage editor but not the assignees", async () => {
    const page = await show({ ...overview, draftId: "t9" });
    expect(text(page)).toContain("Сначала продолжите или удалите черновик в Планере, затем изменяйте стадии.");
    expect(get<HTMLFieldSetElement>(page, "fieldset").disabled).toBe(true);
    expect(page.querySelector("fieldset .assignee-settings")).toBeNull();
  });

  it("a failed read shows its text and no editor", async () => {
    backend.answer("plannerOverview", () => {
      throw "Не удалось прочитать Планер";
    });
    view = await render(PlannerSettings, {});
    await flush();
    expect(text(view.container.querySelector("[role=alert]"))).toBe("Не удалось прочитать Планер");
    expect(view.container.querySelector(".stage-setting, .stage-setting-actions")).toBeNull();
  });
});
