import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShell, removeShell, requestType, type FakeShell } from "./testing/fakeShell";

// Animation frames run only when the test says so.
let frames: FrameRequestCallback[] = [];
function runFrame(): void {
  const due = frames;
  frames = [];
  for (const callback of due) callback(performance.now());
}

function setHidden(hidden: boolean): void {
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
}

let container: HTMLElement;
let root: Root | undefined;
let events: string[];

async function startPage(): Promise<Root> {
  vi.resetModules();
  const { bootstrap } = await import("./bootstrap");
  root = await bootstrap(container);
  return root;
}

/** Never answers: the page stays on its loading screen. */
const unanswered = () => new Promise<never>(() => undefined);

/**
 * A shell that logs each request together with whether the page had rendered
 * yet. The root component asks `status` as soon as it is mounted; that answer
 * never comes here, so the loading screen stays.
 */
function loggingShell(appearance: () => unknown): FakeShell {
  return installShell((call) => {
    const type = String(requestType(call));
    events.push(`${type} (rendered: ${container.childElementCount > 0})`);
    if (type === "status") return unanswered();
    return type === "appearance" ? appearance() : true;
  });
}

async function settle(): Promise<void> {
  await new Promise((resolve) => window.setTimeout(resolve, 0));
}

beforeEach(() => {
  frames = [];
  events = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
    frames.push(callback);
    return frames.length;
  });
  setHidden(false);
  document.documentElement.removeAttribute("data-theme");
  container = document.createElement("div");
  container.id = "root";
  document.body.append(container);
});

afterEach(() => {
  root?.unmount();
  root = undefined;
  container.remove();
  removeShell();
  delete (document as { hidden?: boolean }).hidden;
});

describe("bootstrap in the application", () => {
  it("asks appearance, applies it, renders, and sends appearanceReady two frames later", async () => {
    let answerAppearance: (value: unknown) => void = () => undefined;
    const shell = loggingShell(() => new Promise((resolve) => (answerAppearance = resolve)));
    const started = startPage();
    // The first import of the whole page can take many seconds while the suite runs in parallel
    // on a busy machine: the wait is a guard against a hang, not a measure.
    await vi.waitFor(() => expect(events).toEqual(["appearance (rendered: false)"]), { timeout: 15_000 });

    // Nothing is rendered while the theme is unknown.
    await settle();
    expect(container.childElementCount).toBe(0);
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);

    answerAppearance({ theme: "light" });
    await started;
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(container.querySelector(".loading .wordmark")?.textContent).toBe("odl.");
    expect(shell.requests()).toEqual([{ type: "appearance" }, { type: "status" }]);

    runFrame();
    await settle();
    expect(shell.requests()).toEqual([{ type: "appearance" }, { type: "status" }]);
    runFrame();
    await settle();
    expect(events).toEqual([
      "appearance (rendered: false)",
      "status (rendered: true)",
      "appearanceReady (rendered: true)",
    ]);
    expect(shell.requests()).toEqual([{ type: "appearance" }, { type: "status" }, { type: "appearanceReady" }]);
  }, 60_000);

  it("renders with the theme that the entry asked for on its first import, asking no second time", async () => {
    let answerAppearance: (value: unknown) => void = () => undefined;
    const shell = loggingShell(() => new Promise((resolve) => (answerAppearance = resolve)));
    vi.resetModules();
    const { appearanceLoaded } = await import("./startup/appearanceFirst");
    expect(events).toEqual(["appearance (rendered: false)"]);

    const { bootstrap } = await import("./bootstrap");
    const started = bootstrap(container, appearanceLoaded);
    await settle();
    expect(container.childElementCount).toBe(0);

    answerAppearance({ theme: "light" });
    root = await started;
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(container.querySelector(".loading")).not.toBeNull();
    expect(shell.requests()).toEqual([{ type: "appearance" }, { type: "status" }]);
  }, 60_000);

  it.each([
    ["a refused appearance", () => Promise.reject("Настройки оформления недоступны")],
    ["a dark answer", () => ({ theme: "dark" })],
    ["an answer it does not know", () => ({ theme: "sepia" })],
  ])("falls back to dark on %s and still shows the window", async (_name, appearance) => {
    const shell = loggingShell(appearance);
    await startPage();
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(container.querySelector(".loading")).not.toBeNull();
    runFrame();
    runFrame();
    await settle();
    expect(shell.requests().map((request) => request.type)).toEqual(["appearance", "status", "appearanceReady"]);
  });

  it("sends appearanceReady from a macrotask while the document is hidden", async () => {
    setHidden(true);
    const shell = loggingShell(() => ({ theme: "dark" }));
    await startPage();
    expect(shell.requests()).toEqual([{ type: "appearance" }, { type: "status" }]);
    await settle();
    expect(frames).toEqual([]);
    expect(events).toEqual([
      "appearance (rendered: false)",
      "status (rendered: true)",
      "appearanceReady (rendered: true)",
    ]);
  });

  it("ignores a failed appearanceReady", async () => {
    const shell = installShell((call) => {
      if (requestType(call) === "appearanceReady") return Promise.reject("Окно приложения недоступно");
      if (requestType(call) === "status") return unanswered();
      return { theme: "light" };
    });
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      await startPage();
      runFrame();
      runFrame();
      await settle();
      await settle();
      expect(shell.requests().map((request) => request.type)).toEqual(["appearance", "status", "appearanceReady"]);
      expect(container.querySelector(".loading")).not.toBeNull();
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off("unhandledRejection", unhandled);
    }
  });
});

describe("bootstrap in a browser", () => {
  it("renders only the fallback page in the dark theme and sends nothing", async () => {
    const shell = installShell();
    delete window.__odlInApp;
    await startPage();
    runFrame();
    runFrame();
    await settle();

    expect(shell.calls).toEqual([]);
    expect(frames).toEqual([]);
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(container.children).toHaveLength(1);
    expect(container.firstElementChild?.className).toBe("welcome");
    expect(container.querySelector(".loading")).toBeNull();
  });
});
