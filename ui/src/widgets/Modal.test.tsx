import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { uiTexts } from "../core/texts";
import { installDialogMethods } from "../testing/dialog";
import { click, fire, get, render, text, type Rendered } from "../testing/render";
import { Modal } from "./Modal";

let page: Rendered | undefined;

beforeAll(installDialogMethods);

afterEach(async () => {
  await page?.unmount();
  page = undefined;
});

async function showModal(dismissOutside?: boolean) {
  const onClose = vi.fn();
  page = await render(Modal, { title: "Настройки", onClose, dismissOutside, children: "содержимое" });
  const dialog = get<HTMLDialogElement>(page.container, "dialog");
  dialog.getBoundingClientRect = () => DOMRect.fromRect({ x: 100, y: 100, width: 400, height: 300 });
  return { dialog, onClose };
}

/** A pointer event at a point; jsdom has no PointerEvent, and React reads these fields only. */
function pointer(type: string, x: number, y: number, button = 0): MouseEvent {
  return new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button });
}

describe("Modal", () => {
  it("is a modal glass dialog with a heading and a close button, open while mounted", async () => {
    const { dialog, onClose } = await showModal();
    expect(dialog.className).toBe("modal glass");
    expect(dialog.open).toBe(true);
    expect(text(get(dialog, "header h2"))).toBe("Настройки");
    expect(dialog.getAttribute("aria-labelledby")).toBe(get(dialog, "h2").id);
    const close = get(dialog, "header button.icon-button");
    expect([close.title, close.getAttribute("aria-label")]).toEqual([uiTexts.close, uiTexts.close]);
    await click(close);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(dialog.textContent).toContain("содержимое");

    await page?.unmount();
    page = undefined;
    expect(dialog.open).toBe(false);
  });

  it("stops Escape's cancel and asks onClose instead of closing itself", async () => {
    const { dialog, onClose } = await showModal();
    const cancel = new Event("cancel", { cancelable: true });
    await fire(dialog, cancel);
    expect(cancel.defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(dialog.open).toBe(true);
  });

  it.each([
    ["a press and click outside", 1, true, [50, 50], [50, 50], 0, false],
    ["a press inside ending outside", 0, true, [200, 200], [50, 50], 0, false],
    ["a press outside ending inside", 0, true, [50, 50], [200, 200], 0, false],
    ["a secondary-button press outside", 0, true, [50, 50], [50, 50], 2, false],
    ["a cancelled press outside", 0, true, [50, 50], [50, 50], 0, true],
    ["a press and click outside without dismissOutside", 0, false, [50, 50], [50, 50], 0, false],
  ] as const)("%s calls onClose %i times", async (_name, closes, dismiss, down, up, button, cancelled) => {
    const { dialog, onClose } = await showModal(dismiss);
    await fire(dialog, pointer("pointerdown", down[0], down[1], button));
    if (cancelled) await fire(dialog, pointer("pointercancel", down[0], down[1]));
    await fire(dialog, pointer("click", up[0], up[1]));
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it("ignores a click on its content and forgets an outside press after any click", async () => {
    const { dialog, onClose } = await showModal(true);
    await fire(dialog, pointer("pointerdown", 50, 50));
    await fire(get(dialog, "h2"), pointer("click", 150, 150));
    await fire(dialog, pointer("click", 50, 50));
    expect(onClose).not.toHaveBeenCalled();
  });
});
