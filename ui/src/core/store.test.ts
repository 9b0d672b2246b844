import { afterEach, describe, expect, it, vi } from "vitest";
import { afterFlush, allOf, Generation, Timeout } from "./store";

describe("Generation", () => {
  it("a turn goes stale at the next turn or advance, and a shared turn with it", () => {
    const gen = new Generation();
    const first = gen.next();
    const shared = gen.current();
    expect([first.stale(), shared.stale()]).toEqual([false, false]);
    const second = gen.next();
    expect([first.stale(), shared.stale(), second.stale()]).toEqual([true, true, false]);
    gen.advance();
    expect(second.stale()).toBe(true);
    expect(gen.current().stale()).toBe(false);
  });

  it("allOf is stale as soon as any of its turns is", () => {
    const epochs = new Generation();
    const switches = new Generation();
    const both = allOf(epochs.current(), switches.next());
    expect(both.stale()).toBe(false);
    switches.next();
    expect(both.stale()).toBe(true);
    const again = allOf(epochs.current(), switches.current());
    epochs.advance();
    expect(again.stale()).toBe(true);
  });
});

describe("afterFlush", () => {
  it("runs the action after the flush, skips it once the turn went stale, and rejects with either's failure", async () => {
    const gen = new Generation();
    const order: string[] = [];
    await afterFlush(async () => void order.push("flush"), gen.current(), () => void order.push("action"));
    expect(order).toEqual(["flush", "action"]);

    const turn = gen.current();
    const action = vi.fn();
    await afterFlush(async () => gen.advance(), turn, action);
    expect(action).not.toHaveBeenCalled();

    await expect(afterFlush(() => Promise.reject(new Error("flush")), gen.current(), action)).rejects.toThrow("flush");
    expect(action).not.toHaveBeenCalled();
    await expect(
      afterFlush(async () => undefined, gen.current(), () => Promise.reject(new Error("action"))),
    ).rejects.toThrow("action");
  });
});

describe("Timeout", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("a new start replaces the pending run, and cancel drops it", () => {
    vi.useFakeTimers();
    const timeout = new Timeout();
    const runs: string[] = [];
    timeout.start(100, () => runs.push("first"));
    vi.advanceTimersByTime(60);
    timeout.start(100, () => runs.push("second"));
    expect(timeout.pending).toBe(true);
    vi.advanceTimersByTime(60);
    expect(runs).toEqual([]);
    vi.advanceTimersByTime(40);
    expect(runs).toEqual(["second"]);
    expect(timeout.pending).toBe(false);
    timeout.start(100, () => runs.push("third"));
    timeout.cancel();
    vi.advanceTimersByTime(200);
    expect(runs).toEqual(["second"]);
    expect(timeout.pending).toBe(false);
  });
});
