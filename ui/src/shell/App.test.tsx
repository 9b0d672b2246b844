import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBackend, type FakeBackend } from "../testing/backend";
import { installDialogMethods } from "../testing/dialog";
import { removeShell } from "../testing/fakeShell";
import { click, fire, flush, get, render, submit, text, typeInto, type Rendered } from "../testing/render";

let backend: FakeBackend;
let page: Rendered | undefined;
let texts: typeof import("../core/texts").uiTexts;

beforeEach(async () => {
  installDialogMethods();
  backend = installBackend();
  vi.resetModules();
  texts = (await import("../core/texts")).uiTexts;
});

afterEach(async () => {
  await page?.unmount();
  page = undefined;
  vi.useRealTimers();
  removeShell();
  document.documentElement.removeAttribute("data-locking");
});

async function startApp(): Promise<HTMLElement> {
  const { App } = await import("./App");
  page = await render(App, {});
  await flush();
  return page.container;
}

const key = "0a1b2c3d-4e5f6a7b-8c9d0e1f-2a3b4c5d-6e7f8a9b-0c1d2e3f-4a5b6c7d-8e9f0a1b";
const confirmed = { opaque: false, lastEntry: null, recoveryConfirmed: true };

function journalBackend(settings: Record<string, unknown> = confirmed): FakeBackend {
  return backend
    .answer("status", { exists: true, unlocked: true })
    .answer("settings", settings)
    .answer("list", [])
    .answer("dailyBackup", true)
    .answer("touch", true);
}

const inputs = (scope: ParentNode) => [...scope.querySelectorAll<HTMLInputElement>("input")];

describe("the create screen", () => {
  beforeEach(() => {
    backend.answer("status", { exists: false, unlocked: false });
  });

  it("shows the two columns, the form and the restore link", async () => {
    const app = await startApp();
    const welcome = get(app, ".welcome");
    expect([...welcome.children].map((child) => child.className)).toEqual(["welcome-art", "welcome-form"]);
    expect(text(get(app, ".welcome-art .eyebrow"))).toBe("ЛИЧНЫЙ ДНЕВНИК");
    expect(text(get(app, ".welcome-art h2"))).toBe(texts.welcomeTitle);
    expect(text(get(app, ".welcome-inner h1"))).toBe(texts.create);
    expect(text(get(app, ".form-intro"))).toBe("Начните с пароля. Всё остальное — ваши мысли.");
    expect(text(get(app, ".welcome-bottom"))).toBe("Зашифровано · без аккаунта и облака");
    expect(text(get(app, ".restore-link"))).toBe(texts.restoreBackup);

    const [password, again] = inputs(app);
    for (const field of [password, again]) {
      expect(field).toMatchObject({ type: "password", required: true, minLength: 10 });
      expect(field.getAttribute("autocomplete")).toBe("new-password");
    }
    expect(document.activeElement).toBe(password);
  });

  it.each([
    ["nine characters", true, "123456789", "x"],
    ["ten characters and an empty repeat", true, "1234567890", ""],
    ["ten characters", false, "1234567890", "x"],
    ["five characters outside the basic plane (ten UTF-16 units)", false, "😀😀😀😀😀", "x"],
  ])("%s: the button is disabled: %s", async (_name, disabled, first, second) => {
    const app = await startApp();
    const [password, again] = inputs(app);
    await typeInto(password, first);
    await typeInto(again, second);
    expect(get<HTMLButtonElement>(app, "button[type=submit]").disabled).toBe(disabled);
  });

  it("keeps both fields and sends nothing when they differ", async () => {
    const app = await startApp();
    const [password, again] = inputs(app);
    await typeInto(password, "первый пароль");
    await typeInto(again, "второй пароль");
    await submit(get(app, "form"));
    expect(text(get(app, ".hint + .form-error"))).toBe("Пароли не совпадают");
    expect([password.value, again.value]).toEqual(["первый пароль", "второй пароль"]);
    expect(backend.types()).toEqual(["status"]);
  });

  it("empties both fields as it hands the password over, then shows the new key", async () => {
    const app = await startApp();
    const [password, again] = inputs(app);
    await typeInto(password, "секретный пароль");
    await typeInto(again, "секретный пароль");
    await submit(get(app, "form"));
    expect([password.value, again.value]).toEqual(["", ""]);
    expect(backend.next("create").request).toEqual({ type: "create", password: "секретный пароль" });
    expect(get<HTMLButtonElement>(app, "button[type=submit]").disabled).toBe(true);

    backend.next("create").resolve({ recoveryKey: key });
    await flush();
    expect(text(get(app, "code.recovery-code"))).toBe(key);
    expect(text(get(app, ".welcome-inner h1"))).toBe(texts.recoveryTitle);
    expect(app.querySelector(".restore-link")).toBeNull();
  });

  it("shows the back end's refusal under the form as it comes", async () => {
    const app = await startApp();
    const [password, again] = inputs(app);
    await typeInto(password, "😀😀😀😀😀");
    await typeInto(again, "😀😀😀😀😀");
    await submit(get(app, "form"));
    backend.next("create").reject("Используйте пароль не короче 10 символов");
    await flush();
    expect(text(get(app, ".welcome-inner > .form-error[role=alert]"))).toBe("Используйте пароль не короче 10 символов");
    expect(inputs(app).map((input) => input.value)).toEqual(["", ""]);
  });
});

describe("the unlock screen", () => {
  beforeEach(() => {
    backend.answer("status", { exists: true, unlocked: false });
  });

  it("switches between password and recovery key, emptying the field each time", async () => {
    const app = await startApp();
    const [secret, box] = inputs(app);
    expect(text(get(app, ".welcome-inner h1"))).toBe(texts.unlockTitle);
    expect(secret.type).toBe("password");
    expect([secret.getAttribute("autocomplete"), secret.getAttribute("spellcheck")]).toEqual(["off", "false"]);
    expect(text(get(app, ".field-label span"))).toBe(texts.password);
    const button = get<HTMLButtonElement>(app, "button[type=submit]");
    expect(button.disabled).toBe(true);

    await typeInto(secret, "что-то");
    expect(button.disabled).toBe(false);
    await click(box);
    expect(secret.value).toBe("");
    expect(text(get(app, ".field-label span"))).toBe(texts.recoveryKey);
    await typeInto(secret, "ключ");
    await click(box);
    expect([secret.value, text(get(app, ".field-label span"))]).toEqual(["", texts.password]);
  });

  it("hands the key over with the box, keeps the box, and shows the stored key when it is unconfirmed", async () => {
    const app = await startApp();
    const [secret, box] = inputs(app);
    await click(box);
    await typeInto(secret, key);
    await submit(get(app, "form"));
    expect(secret.value).toBe("");
    expect(box.checked).toBe(true);
    expect(backend.next("unlock").request).toEqual({ type: "unlock", credential: key, recovery: true });

    backend.answer("settings", { ...confirmed, recoveryConfirmed: false }).answer("pendingRecovery", key);
    backend.next("unlock").resolve(true);
    await flush();
    expect(text(get(app, "code.recovery-code"))).toBe(key);
  });

  it("opens the restore modal from the link", async () => {
    const app = await startApp();
    await click(get(app, ".restore-link"));
    const dialog = get<HTMLDialogElement>(app, "dialog.modal.glass");
    expect(dialog.open).toBe(true);
    expect(text(get(dialog, "h2"))).toBe(texts.restoreBackup);
    expect(text(get(dialog, ".modal-description"))).toBe(texts.restoreDetail);
    expect(text(get(dialog, "button[type=submit]"))).toBe(texts.confirmRestore);
    // The secret field keeps the focus it took on mount.
    expect(document.activeElement).toBe(get(dialog, "input[type=password]"));
  });
});

describe("the recovery screen", () => {
  it("without a stored key says so, shows no key and still takes a typed one", async () => {
    backend
      .answer("status", { exists: true, unlocked: true })
      .answer("settings", { ...confirmed, recoveryConfirmed: false })
      .answer("pendingRecovery", null);
    const app = await startApp();
    expect(text(get(app, ".form-intro"))).toBe(texts.keyMissing);
    expect(app.querySelector("code")).toBeNull();
    expect(app.querySelector(".restore-link")).toBeNull();
    const [typed] = inputs(app);
    expect(typed).toMatchObject({ type: "password", required: true });
    expect([typed.getAttribute("autocomplete"), typed.getAttribute("spellcheck")]).toEqual(["off", "false"]);
    await typeInto(typed, key);
    await submit(get(app, "form"));
    expect(typed.value).toBe("");
    expect(backend.next("confirmRecovery").request).toEqual({ type: "confirmRecovery", key });
  });
});

describe("the journal screen", () => {
  it("lays out the frame and follows the navigation", async () => {
    journalBackend({ ...confirmed, opaque: true, keyboardVisible: true, keyboardWidth: 600 });
    const app = await startApp();
    expect(get(app, ".app").classList.contains("opaque")).toBe(true);
    const workspace = get(app, ".workspace");
    expect(workspace.className).toBe("workspace keyboard-docked");
    expect(workspace.style.getPropertyValue("--keyboard-dock-width")).toBe("520px");

    const navItems = [...app.querySelectorAll(".sidebar nav .nav-item")];
    expect(navItems.map((item) => [text(item), item.classList.contains("selected")])).toEqual([
      [texts.all, true],
      [texts.favorites, false],
      [texts.trash, false],
    ]);
    await click(navItems[2]);
    expect(get(app, ".sidebar nav .selected .nav-dot")).not.toBeNull();
    expect(text(get(app, ".sidebar nav .selected"))).toBe(texts.trash);

    await click(get(app, `.brand-row button[title="${texts.collapse}"]`));
    expect(workspace.classList.contains("nav-collapsed")).toBe(true);
    await click(get(app, `.entry-list button[title="${texts.expand}"]`));
    expect(workspace.classList.contains("nav-collapsed")).toBe(false);

    await click(get(app, ".mode-tabs button"));
    await flush();
    expect(text(get(app, ".new-button span"))).toBe("Новая задача");
    expect(get(app, ".sidebar nav").hidden).toBe(true);
    expect(app.querySelector(".sidebar-slot")).not.toBeNull();
    expect(workspace.classList.contains("keyboard-docked")).toBe(false);
  });

  it("sends one touch a second for held keys and none on the start screens", async () => {
    vi.useFakeTimers();
    journalBackend();
    const app = await startApp();
    const touches = () => backend.types().filter((type) => type === "touch").length;
    for (let repeat = 0; repeat < 10; repeat += 1) {
      await fire(window, new KeyboardEvent("keydown", { key: "a", repeat: repeat > 0 }));
      vi.advanceTimersByTime(100);
    }
    expect(touches()).toBe(1);
    vi.advanceTimersByTime(1);
    await fire(window, new WheelEvent("wheel"));
    await fire(window, new MouseEvent("pointerdown"));
    expect(touches()).toBe(2);

    backend.answer("lock", true);
    await click(get(app, `.sidebar-bottom .nav-item:nth-child(2)`));
    await flush();
    expect(get(app, ".welcome")).not.toBeNull();
    vi.advanceTimersByTime(5000);
    await fire(window, new KeyboardEvent("keydown", { key: "a" }));
    expect(touches()).toBe(2);
  });

  it("makes the daily copy every minute after saving", async () => {
    vi.useFakeTimers();
    journalBackend();
    await startApp();
    const copies = () => backend.types().filter((type) => type === "dailyBackup").length;
    expect(copies()).toBe(1);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(copies()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(copies()).toBe(2);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(copies()).toBe(3);
  });

  it("shows errors in a toast that closes, and hides everything while locking", async () => {
    journalBackend().answer("dailyBackup", () => Promise.reject("Дневник блокируется"));
    const app = await startApp();
    const toast = get(app, ".toast.error[role=alert]");
    expect(text(toast)).toBe(texts.backupFail);
    await click(get(toast, `button[aria-label="${texts.close}"]`));
    expect(app.querySelector(".toast")).toBeNull();

    backend.answer("lock", false);
    backend.emit("vault-lock-request", true);
    expect(document.documentElement.getAttribute("data-locking")).toBe("true");
    await flush();
    expect(backend.requests().at(-1)).toEqual({ type: "lock", automatic: true });
    backend.emit("vault-locked", false);
    await flush();
    expect(document.documentElement.hasAttribute("data-locking")).toBe(false);
    expect(text(get(app, ".welcome-inner h1"))).toBe(texts.unlockTitle);
  });

  it("stops listening to the back end when it goes", async () => {
    journalBackend();
    await startApp();
    for (const event of ["vault-lock-request", "vault-locked", "close-request"]) {
      expect(backend.shell.listenerCount(event)).toBe(1);
    }
    await page?.unmount();
    page = undefined;
    await flush();
    for (const event of ["vault-lock-request", "vault-locked", "close-request"]) {
      expect(backend.shell.listenerCount(event)).toBe(0);
    }
  });

  it("shows a notice on the start screens too, and closes it", async () => {
    backend.answer("status", { exists: true, unlocked: false }).answer("restore", true);
    const app = await startApp();
    await click(get(app, ".restore-link"));
    const dialog = get(app, "dialog");
    await typeInto(get(dialog, "input[type=password]"), "пароль копии");
    await submit(get(dialog, "form"));
    await flush();
    expect(app.querySelector("dialog")).toBeNull();
    const notice = get(app, ".toast[role=status]");
    expect(text(notice)).toBe(texts.restoreDone);
    await click(get(notice, "button"));
    expect(app.querySelector(".toast")).toBeNull();
  });
});
