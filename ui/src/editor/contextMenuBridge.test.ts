import { afterEach, describe, expect, it, vi } from "vitest";
import { registerContextMenuBridge, type ContextMenuItem } from "./contextMenuBridge";

const item = (label: string, token: string, extra: Partial<ContextMenuItem> = {}): ContextMenuItem => ({
  label,
  token,
  enabled: true,
  ...extra,
});

let unregister: (() => void)[] = [];
afterEach(() => {
  unregister.forEach((remove) => remove());
  unregister = [];
});

function register(prepare: () => ContextMenuItem | null, order: number, run = vi.fn()) {
  unregister.push(registerContextMenuBridge({ prepare, run }, order));
  return run;
}

describe("the context-menu registry", () => {
  it("answers the first item by order with the others as additional items", () => {
    register(() => item("Timestamp разделитель", "t-2", { appendWithoutSelectAll: true }), 20);
    register(() => null, 5);
    register(() => item("Создать задачу", "t-1"), 10);
    expect(window.__odlTaskMenu?.prepare()).toEqual({
      label: "Создать задачу",
      token: "t-1",
      enabled: true,
      additional: [{ label: "Timestamp разделитель", token: "t-2", enabled: true, appendWithoutSelectAll: true }],
    });
  });

  it("keeps registration order among equal orders, and asks every bridge", () => {
    const asked: string[] = [];
    register(() => (asked.push("a"), item("A", "a")), 10);
    register(() => (asked.push("b"), item("B", "b")), 10);
    expect(window.__odlTaskMenu?.prepare()?.additional).toEqual([item("B", "b")]);
    expect(asked).toEqual(["a", "b"]);
  });

  it("answers null when no bridge offers anything", () => {
    register(() => null, 10);
    expect(window.__odlTaskMenu?.prepare()).toBeNull();
  });

  it("runs only the bridge that still offers the token", () => {
    const first = register(() => item("A", "a"), 10);
    const second = register(() => item("B", "b"), 20);
    window.__odlTaskMenu?.run("b");
    window.__odlTaskMenu?.run("stale");
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledWith("b");
  });

  it("removes the global with the last registration", () => {
    const removeA = registerContextMenuBridge({ prepare: () => null, run: () => {} }, 10);
    const removeB = registerContextMenuBridge({ prepare: () => null, run: () => {} }, 20);
    removeA();
    expect(window.__odlTaskMenu).toBeDefined();
    removeB();
    expect(window.__odlTaskMenu).toBeUndefined();
    removeB();
    expect(window.__odlTaskMenu).toBeUndefined();
  });
});
