// The idle-lock setting and the password form as the user meets them.
import { afterEach, describe, expect, it, vi } from "vitest";
import { uiTexts } from "../core/texts";
import { click, fire, flush, get, render, submit, typeInto, type Rendered } from "../testing/render";
import { ChangePasswordForm } from "./ChangePasswordForm";
import { IdleLockSetting } from "./IdleLockSetting";

let page: Rendered | undefined;

afterEach(async () => {
  await page?.unmount();
  page = undefined;
});

async function choose(select: HTMLSelectElement, value: string): Promise<void> {
  select.value = value;
  await fire(select, new Event("change", { bubbles: true }));
}

describe("IdleLockSetting", () => {
  it("lists the six choices and the custom time in their order", async () => {
    page = await render(IdleLockSetting, { minutes: 30, onSave: vi.fn(async () => undefined) });
    const options = Array.from(page.container.querySelectorAll("option")).map((option) => option.textContent);
    expect(options).toEqual(["1 мин", "5 мин", "15 мин", "30 мин", "60 мин", uiTexts.never, uiTexts.customTime]);
  });

  it.each([
    // stored minutes, custom mode at mount, the field after choosing the custom time
    [45, true, "45"],
    [0, false, "30"],
    [15, false, "15"],
  ])("with %d stored minutes opens in custom mode: %s, and offers %s", async (minutes, custom, offered) => {
    page = await render(IdleLockSetting, { minutes, onSave: vi.fn(async () => undefined) });
    const select = get<HTMLSelectElement>(page.container, "select");
    expect(page.container.querySelector(".idle-lock-custom") !== null).toBe(custom);
    await choose(select, "custom");
    expect(get<HTMLInputElement>(page.container, ".idle-lock-custom input").value).toBe(offered);
  });

  it("saves a choice and a custom value, and lets the field refuse what is not 1 to 240 whole minutes", async () => {
    const onSave = vi.fn(async () => undefined);
    page = await render(IdleLockSetting, { minutes: 30, onSave });
    const select = get<HTMLSelectElement>(page.container, "select");
    await choose(select, "5");
    expect(onSave).toHaveBeenLastCalledWith(5);
    await choose(select, "custom");
    const field = get<HTMLInputElement>(page.container, ".idle-lock-custom input");
    expect([field.min, field.max, field.step, field.required]).toEqual(["1", "240", "1", true]);
    for (const [value, valid] of [["0", false], ["241", false], ["2.5", false], ["240", true]] as const) {
      await typeInto(field, value);
      expect(field.checkValidity()).toBe(valid);
    }
    await submit(get<HTMLFormElement>(page.container, ".idle-lock-custom"));
    expect(onSave).toHaveBeenLastCalledWith(240);
  });

  it("disables the select while a save runs", async () => {
    let finish = () => {};
    page = await render(IdleLockSetting, { minutes: 30, onSave: () => new Promise<void>((resolve) => (finish = resolve)) });
    const select = get<HTMLSelectElement>(page.container, "select");
    await choose(select, "60");
    expect([select.disabled, select.value]).toEqual([true, "60"]);
    finish();
    await flush();
    // Back to the stored minutes: the copy changes only when the save succeeded.
    expect([select.disabled, select.value]).toEqual([false, "30"]);
  });
});

describe("ChangePasswordForm", () => {
  it("enables the button only for two equal fields of at least 10 characters, then hands over and empties them", async () => {
    const onSubmit = vi.fn();
    page = await render(ChangePasswordForm, { busy: false, onSubmit });
    const [first, second] = Array.from(page.container.querySelectorAll<HTMLInputElement>("input[type=password]"));
    const button = get<HTMLButtonElement>(page.container, "button");
    for (const [a, b, enabled] of [
      ["123456789", "123456789", false],
      ["1234567890", "123456789", false],
      ["1234567890", "1234567890", true],
    ] as const) {
      await typeInto(first, a);
      await typeInto(second, b);
      expect(button.disabled).toBe(!enabled);
    }
    expect(page.container.querySelector("[role=alert]")).toBeNull();
    await click(button);
    expect(onSubmit).toHaveBeenCalledWith("1234567890");
    expect([first.value, second.value]).toEqual(["", ""]);
  });

  it("keeps the button disabled while busy", async () => {
    page = await render(ChangePasswordForm, { busy: true, onSubmit: vi.fn() });
    const [first, second] = Array.from(page.container.querySelectorAll<HTMLInputElement>("input[type=password]"));
    await typeInto(first, "1234567890");
    await typeInto(second, "1234567890");
    expect(get<HTMLButtonElement>(page.container, "button").disabled).toBe(true);
  });
});
