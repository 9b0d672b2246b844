import { describe, expect, it } from "vitest";
import { settle } from "../testing/backend";
import { SettingsWriter } from "./settingsWriter";
import { defaultUiSettings, type UiSettings } from "./uiSettings";

function harness() {
  const sends: { value: UiSettings; resolve(): void; reject(text: string): void }[] = [];
  const writer = new SettingsWriter(
    (value) =>
      new Promise<void>((resolve, reject) => {
        sends.push({ value, resolve: () => resolve(), reject });
      }),
  );
  let copy: UiSettings = { ...defaultUiSettings };
  return {
    sends,
    writer,
    patch(change: Partial<UiSettings>) {
      copy = { ...copy, ...change };
    },
    newest: () => copy,
  };
}

describe("SettingsWriter", () => {
  it("sends quick changes one after another, each with the newest copy when its turn comes", async () => {
    const h = harness();
    h.patch({ keyboardWidth: 400 });
    const first = h.writer.write({ compose: h.newest });
    await settle();
    h.patch({ keyboardHeight: 250 });
    const second = h.writer.write({ compose: h.newest });
    await settle();
    expect(h.sends).toHaveLength(1);
    expect(h.sends[0].value).toMatchObject({ keyboardWidth: 400 });
    expect(h.sends[0].value.keyboardHeight).toBeUndefined();

    h.patch({ keyboardVisible: true });
    h.sends[0].resolve();
    await settle();
    expect(h.sends).toHaveLength(2);
    // The later write carries every change made before it was sent.
    expect(h.sends[1].value).toMatchObject({ keyboardWidth: 400, keyboardHeight: 250, keyboardVisible: true });
    h.sends[1].resolve();
    await expect(Promise.all([first, second])).resolves.toEqual([true, true]);
  });

  it("goes on after a refused write and passes the refusal to its caller", async () => {
    const h = harness();
    const first = h.writer.write({ compose: h.newest });
    const second = h.writer.write({ compose: h.newest });
    await settle();
    h.sends[0].reject("Неверные настройки");
    await expect(first).rejects.toBe("Неверные настройки");
    await settle();
    expect(h.sends).toHaveLength(2);
    h.sends[1].resolve();
    await expect(second).resolves.toBe(true);
  });

  it("drops a write that is no longer wanted when its turn comes", async () => {
    const h = harness();
    let wanted = true;
    const first = h.writer.write({ compose: h.newest });
    const second = h.writer.write({ compose: h.newest, stillWanted: () => wanted });
    await settle();
    wanted = false;
    h.sends[0].resolve();
    await expect(second).resolves.toBe(false);
    await expect(first).resolves.toBe(true);
    expect(h.sends).toHaveLength(1);
  });

  it("commits a stored value before the next write composes its own", async () => {
    const h = harness();
    const first = h.writer.write({
      compose: () => ({ ...h.newest(), idleLockMinutes: 5 }),
      commit: (value) => h.patch({ idleLockMinutes: value.idleLockMinutes }),
    });
    const second = h.writer.write({ compose: h.newest });
    await settle();
    h.sends[0].resolve();
    await first;
    await settle();
    expect(h.sends[1].value.idleLockMinutes).toBe(5);
    h.sends[1].resolve();
    await second;
  });
});
