// The settings modal inside the whole page: its sections, the switch of the
// reduced transparency, the backup and the way into the restore modal.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBackend, type FakeBackend } from "../testing/backend";
import { installDialogMethods } from "../testing/dialog";
import { removeShell } from "../testing/fakeShell";
import { click, flush, get, render, text, type Rendered } from "../testing/render";

let backend: FakeBackend;
let page: Rendered | undefined;

beforeEach(() => {
  installDialogMethods();
  backend = installBackend()
    .answer("status", { exists: true, unlocked: true })
    .answer("settings", { opaque: false, lastEntry: null, recoveryConfirmed: true, idleLockMinutes: 45 })
    .answer("list", [])
    .answer("dailyBackup", true)
    .answer("touch", true);
  vi.resetModules();
});

afterEach(async () => {
  await page?.unmount();
  page = undefined;
  removeShell();
});

async function openSettings(): Promise<HTMLElement> {
  const { App } = await import("../shell/App");
  page = await render(App, {});
  await flush();
  await click(get(page.container, '.journal-footer button[title="Настройки"]'));
  return get<HTMLElement>(page.container, "dialog.modal");
}

const action = (modal: HTMLElement, index: number) => modal.querySelectorAll<HTMLButtonElement>(".setting-action")[index];

describe("the settings modal", () => {
  it("shows its sections in order (the planner's on top), the stored custom idle lock and the version", async () => {
    const modal = await openSettings();
    expect([...modal.querySelectorAll(".settings-section h3")].map(text)).toEqual(["Планер", "Оформление", "Доступ к дневнику", "Резервные копии"]);
    expect(get<HTMLSelectElement>(modal, ".idle-lock-settings select").value).toBe("custom");
    expect(get<HTMLInputElement>(modal, ".idle-lock-custom input").value).toBe("45");
    expect(text(get(modal, ".settings-section:last-of-type .hint"))).toBe("Автоматически каждый день · последние 7 копий");
    expect(text(get(modal, ".version"))).toBe("odl · 0.7.0");
  });

  it("switches the reduced transparency at once and keeps the choice when the store refuses it", async () => {
    const modal = await openSettings();
    const toggle = get<HTMLInputElement>(modal, 'input[role="switch"]');
    await click(toggle);
    expect(page!.container.querySelector(".app")!.classList.contains("opaque")).toBe(true);
    const sent = backend.next("setSettings");
    expect(sent.request.value).toEqual({ opaque: true, lastEntry: null, recoveryConfirmed: true, idleLockMinutes: 45 });
    sent.reject("Неверные настройки");
    await flush();
    expect(toggle.checked).toBe(true);
    expect(text(page!.container.querySelector(".toast.error span"))).toBe("Неверные настройки");
  });

  it("makes a backup after saving what is pending, and a cancelled save dialog shows nothing", async () => {
    const modal = await openSettings();
    await click(action(modal, 0));
    expect(action(modal, 0).disabled).toBe(true);
    backend.next("backup").resolve(null);
    await flush();
    expect([action(modal, 0).disabled, page!.container.querySelector(".toast")]).toEqual([false, null]);
    await click(action(modal, 0));
    backend.next("backup").resolve(true);
    await flush();
    expect(text(page!.container.querySelector(".toast[role=status] span"))).toBe("Резервная копия сохранена");
  });

  it("opens the restore modal in place of the settings", async () => {
    const modal = await openSettings();
    await click(action(modal, 1));
    const dialogs = [...page!.container.querySelectorAll("dialog.modal")];
    expect(dialogs.map((dialog) => text(dialog.querySelector("h2")))).toEqual(["Восстановить из копии"]);
  });
});
