import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pollInterval, startKeyboardPolling, type KeyboardPoll } from "./polling";

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

let poll: KeyboardPoll | undefined;
let pending: Pending[];
let allowed: boolean;
let answers: unknown[];
let rejections: number;

beforeEach(() => {
  vi.useFakeTimers();
  pending = [];
  allowed = true;
  answers = [];
  rejections = 0;
  poll = startKeyboardPolling({
    ask: () => new Promise((resolve, reject) => pending.push({ resolve, reject })),
    canAsk: () => allowed,
    answered: (answer) => answers.push(answer),
    rejected: () => (rejections += 1),
  });
});

afterEach(() => {
  poll?.stop();
  vi.useRealTimers();
});

const settle = async (value: unknown, fails = false) => {
  const call = pending.at(-1)!;
  if (fails) call.reject("Keyboard state unavailable");
  else call.resolve(value);
  await vi.advanceTimersByTimeAsync(0);
};

describe("the keyboard-state polling", () => {
  it("asks at once, then 75 ms after each answer, never with a call in flight", async () => {
    expect(pending).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(500);
    poll!.poke();
    expect(pending).toHaveLength(1);
    await settle({ layout: "en-US", id: "04090409", capsLock: false });
    expect(answers).toEqual([{ layout: "en-US", id: "04090409", capsLock: false }]);
    await vi.advanceTimersByTimeAsync(pollInterval - 1);
    expect(pending).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(pending).toHaveLength(2);
  });

  it("keeps ticking without calls while it may not ask, and asks at once when poked", async () => {
    allowed = false;
    await settle(null);
    await vi.advanceTimersByTimeAsync(pollInterval * 10);
    expect(pending).toHaveLength(1);
    allowed = true;
    poll!.poke();
    expect(pending).toHaveLength(2);
  });

  it("reports a rejection and goes on", async () => {
    await settle(undefined, true);
    expect(rejections).toBe(1);
    await vi.advanceTimersByTimeAsync(pollInterval);
    expect(pending).toHaveLength(2);
  });

  it("ignores an answer that arrives after it stopped, and asks no more", async () => {
    poll!.stop();
    await settle({ layout: "ru-RU", id: "04190419", capsLock: true });
    await vi.advanceTimersByTimeAsync(pollInterval * 4);
    expect(answers).toEqual([]);
    expect(pending).toHaveLength(1);
  });
});
