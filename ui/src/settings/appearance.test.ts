import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBackend, settle, type FakeBackend } from "../testing/backend";
import { removeShell } from "../testing/fakeShell";

let backend: FakeBackend;
let appearance: typeof import("./appearance");

beforeEach(async () => {
  backend = installBackend();
  vi.resetModules();
  appearance = await import("./appearance");
});

afterEach(() => removeShell());

const theme = () => document.documentElement.getAttribute("data-theme");

describe("changeTheme", () => {
  it("sends quick changes one after another; a refused one does not stop the next", async () => {
    const first = appearance.changeTheme({ theme: "light" });
    const second = appearance.changeTheme({ theme: "dark" });
    first.catch(() => undefined);
    await settle();
    expect(theme()).toBe("light");
    expect(backend.waiting("setAppearance")).toHaveLength(1);

    backend.next("setAppearance").reject("Настройки оформления недоступны");
    await expect(first).rejects.toBe("Настройки оформления недоступны");
    await settle();
    expect(backend.waiting("setAppearance").map((call) => call.request.value)).toEqual([{ theme: "dark" }]);
    backend.next("setAppearance").resolve({ theme: "dark" });
    await expect(second).resolves.toEqual({ theme: "dark" });
    expect(appearance.confirmedAppearance()).toEqual({ theme: "dark" });
  });

  it("puts the confirmed theme back when a change is refused", async () => {
    backend.answer("setAppearance", { theme: "light" });
    await appearance.changeTheme({ theme: "light" });
    backend.hold("setAppearance");
    const refused = appearance.changeTheme({ theme: "dark" });
    await settle();
    expect(theme()).toBe("dark");
    backend.next("setAppearance").reject("Окно приложения недоступно");
    await expect(refused).rejects.toBe("Окно приложения недоступно");
    expect(theme()).toBe("light");
    expect(appearance.confirmedAppearance()).toEqual({ theme: "light" });
  });
});
