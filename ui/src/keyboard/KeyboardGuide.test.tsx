import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { uiTexts } from "../core/texts";
import { installShell, removeShell, type FakeShell } from "../testing/fakeShell";
import { click, fire, flush, get, render, text, type Rendered } from "../testing/render";
import type { KeyboardGuideProps } from "./KeyboardGuide";

const english = { layout: "en-US", id: "04090409", capsLock: false };
const russian = { layout: "ru-RU", id: "04190419", capsLock: true };

let shell: FakeShell;
let page: Rendered | undefined;
let answer: () => unknown;
let focused: boolean;
let props: KeyboardGuideProps;

beforeEach(() => {
  answer = () => english;
  focused = true;
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  shell = installShell(() => answer());
  vi.resetModules();
});

afterEach(async () => {
  await page?.unmount();
  page = undefined;
  removeShell();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

async function mount(height = 190, width = 360) {
  const { KeyboardGuide } = await import("./KeyboardGuide");
  props = { height, width, onHeight: vi.fn(), onWidth: vi.fn(), onClose: vi.fn() };
  page = await render(KeyboardGuide, props);
  await flush();
  return page.container;
}

const keyboardCalls = () => shell.calls.filter((call) => call.command === "keyboard_state").length;
const key = (target: Element, name: string) =>
  fire(target, new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true }));
const pointer = (type: string, y: number, button = 0) =>
  new MouseEvent(type, { bubbles: true, cancelable: true, clientX: 0, clientY: y, button });

describe("KeyboardGuide", () => {
  it("shows the layout that keyboard_state answers", async () => {
    const cases: [unknown, string, string][] = [
      [english, "ENG · US", uiTexts.keyboardEnglish],
      [russian, "РУС", uiTexts.keyboardRussian],
    ];
    for (const [state, badge, picture] of cases) {
      answer = () => state;
      const container = await mount();
      expect(text(get(container, ".keyboard-layout"))).toBe(badge);
      expect(get(container, ".keyboard-keys").getAttribute("aria-label")).toBe(picture);
      expect(container.querySelectorAll(".keyboard-row")).toHaveLength(5);
      expect(container.querySelectorAll(".home-key")).toHaveLength(2);
      await page!.unmount();
      page = undefined;
    }
  });

  it("explains an unsupported layout, a refusal and no state", async () => {
    const cases: [() => unknown, string][] = [
      [() => ({ layout: "unsupported", id: "1A2B3C4D", capsLock: false }), `${uiTexts.keyboardUnsupported} (1A2B3C4D)`],
      [() => { throw "Keyboard state unavailable"; }, uiTexts.keyboardUnavailable],
      [() => null, uiTexts.keyboardWaiting],
    ];
    for (const [answers, message] of cases) {
      answer = answers;
      const container = await mount();
      expect(text(get(container, ".keyboard-message"))).toBe(message);
      expect(text(get(container, ".keyboard-layout"))).toBe("—");
      await page!.unmount();
      page = undefined;
    }
  });

  it("shows Caps Lock with the key event, before the next answer", async () => {
    // The clock stands still, so no next answer (Caps Lock off) can come between the key and the check.
    vi.useFakeTimers();
    const container = await mount();
    expect(container.querySelector(".keyboard-caps")).toBeNull();
    const event = new KeyboardEvent("keydown", { key: "CapsLock", bubbles: true });
    vi.spyOn(event, "getModifierState").mockImplementation((name) => name === "CapsLock");
    await fire(window, event);
    expect(text(get(container, ".keyboard-caps"))).toBe("Caps Lock");
  });

  it("forgets the state on blur and asks nothing until the window has the focus again", async () => {
    vi.useFakeTimers();
    const container = await mount();
    await fire(window, new Event("blur"));
    focused = false;
    expect(text(get(container, ".keyboard-message"))).toBe(uiTexts.keyboardWaiting);
    const before = keyboardCalls();
    await vi.advanceTimersByTimeAsync(1000);
    expect(keyboardCalls()).toBe(before);
    focused = true;
    await fire(window, new Event("focus"));
    await flush();
    expect(keyboardCalls()).toBe(before + 1);
    expect(text(get(container, ".keyboard-layout"))).toBe("ENG · US");
  });

  it("sizes with the keys of its handles and stores each size at once", async () => {
    // jsdom's window is 1024 × 768: at most 340 high (45 % is 345.6) and 461 wide.
    const container = await mount(200, 360);
    const height = get(container, ".keyboard-resize");
    const width = get(container, ".keyboard-resize-right");
    get<HTMLElement>(container, "#keyboard-guide").getBoundingClientRect = () => DOMRect.fromRect({ width: 360, height: 200 });
    const cases: [Element, string, number, KeyboardGuideProps["onHeight"]][] = [
      [height, "ArrowUp", 210, props.onHeight],
      [height, "End", 340, props.onHeight],
      [height, "Home", 170, props.onHeight],
      [width, "ArrowLeft", 340, props.onWidth],
      [width, "End", 461, props.onWidth],
      [width, "Home", 300, props.onWidth],
    ];
    for (const [handle, name, value, store] of cases) {
      await key(handle, name);
      expect(store).toHaveBeenLastCalledWith(value);
    }
    expect(get(container, "#keyboard-guide").style.getPropertyValue("--keyboard-height")).toBe("170px");
  });

  it("stores a dragged height when the drag ends, and nothing when it is cancelled", async () => {
    const container = await mount(200, 360);
    const handle = get(container, ".keyboard-resize");
    const guide = get(container, "#keyboard-guide");
    await fire(handle, pointer("pointerdown", 500));
    await fire(handle, pointer("pointermove", 450));
    expect(guide.style.getPropertyValue("--keyboard-height")).toBe("250px");
    expect(props.onHeight).not.toHaveBeenCalled();
    await fire(handle, pointer("pointerup", 450));
    expect(props.onHeight).toHaveBeenCalledWith(250);

    await fire(handle, pointer("pointerdown", 500));
    await fire(handle, pointer("pointermove", 100));
    expect(guide.style.getPropertyValue("--keyboard-height")).toBe("340px");
    await fire(handle, pointer("pointercancel", 100));
    expect(guide.style.getPropertyValue("--keyboard-height")).toBe("200px");
    expect(props.onHeight).toHaveBeenCalledTimes(1);
  });

  it("gives the editor its focus back when closed from the keyboard", async () => {
    const editor = document.createElement("div");
    editor.className = "tiptap";
    editor.tabIndex = 0;
    document.body.append(editor);
    const container = await mount();
    const close = get(container, `button[title="${uiTexts.keyboardHide}"]`);
    await click(close);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(editor);
    editor.remove();
  });
});
