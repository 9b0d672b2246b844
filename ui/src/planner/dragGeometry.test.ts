import { afterEach, describe, expect, it } from "vitest";
import { AutoScroll, dropTargetIn, edgeStrength, listUnderPointer, translationY } from "./dragGeometry";

// jsdom lays nothing out: every element gets the box a test gives it.
function box(element: HTMLElement, left: number, top: number, width: number, height: number): HTMLElement {
  element.getBoundingClientRect = () => new DOMRect(left, top, width, height);
  return element;
}

function list(stage: string, left: number, cards: [string, number][] = []): HTMLElement {
  const element = box(document.createElement("div"), left, 0, 200, 600);
  element.dataset.taskList = stage;
  for (const [id, top] of cards) {
    const cardElement = box(document.createElement("article"), left, top, 200, 40);
    cardElement.dataset.taskId = id;
    element.append(cardElement);
  }
  return element;
}

afterEach(() => {
  document.body.replaceChildren();
});

describe("listUnderPointer", () => {
  it("finds the inbox and the columns the board shows, not a column scrolled out of sight", () => {
    const inbox = list("", 0);
    const board = box(document.createElement("div"), 300, 0, 400, 600);
    board.className = "kanban-board";
    const shown = list("s1", 300);
    const scrolledAway = list("s2", 800);
    board.append(shown, scrolledAway);
    document.body.append(inbox, board);
    expect(listUnderPointer(document, 50, 100)).toBe(inbox);
    expect(listUnderPointer(document, 350, 100)).toBe(shown);
    expect(listUnderPointer(document, 850, 100)).toBeNull();
    expect(listUnderPointer(document, 250, 100)).toBeNull();
  });
});

describe("dropTargetIn", () => {
  // Cards 40 px high at 0, 50 and 100: their middles are 20, 70 and 120.
  const column = () => list("s1", 0, [["a", 0], ["b", 50], ["c", 100]]);

  it.each<[number, string | null]>([
    [10, "a"],
    [30, "b"],
    [69, "b"],
    [71, "c"],
    [130, null],
  ])("at y %i the card goes before %s", (y, before) => {
    expect(dropTargetIn(column(), 10, y, "z", null)).toEqual({ stage: "s1", before });
  });

  it("passes over the dragged card and reads the inbox as stage null", () => {
    expect(dropTargetIn(column(), 10, 30, "b", null)).toEqual({ stage: "s1", before: "c" });
    expect(dropTargetIn(list("", 0, [["a", 0]]), 10, 5, "z", null)).toEqual({ stage: null, before: "a" });
  });

  it("keeps the target while the pointer rests on the drop slot of that stage", () => {
    const element = column();
    const slot = box(document.createElement("div"), 0, 40, 200, 60);
    slot.className = "task-drop-slot";
    element.insertBefore(slot, element.children[1]);
    const current = { stage: "s1", before: "b" };
    expect(dropTargetIn(element, 10, 90, "z", current)).toBe(current);
    expect(dropTargetIn(element, 10, 90, "z", { stage: "s2", before: null })).toEqual({ stage: "s1", before: "c" });
  });

  it("counts a card in mid-animation at its final place", () => {
    const element = column();
    const moving = element.children[1] as HTMLElement;
    // Drawn 30 px lower than where its animation ends: its middle is at 70, not 100.
    box(moving, 0, 80, 200, 40);
    moving.getAnimations = () => [{} as Animation];
    moving.style.transform = "matrix(1, 0, 0, 1, 0, 30)";
    expect(dropTargetIn(element, 10, 85, "z", null)).toEqual({ stage: "s1", before: "c" });
  });

  it.each([
    ["none", 0],
    ["matrix(1, 0, 0, 1, 5, -12.5)", -12.5],
    ["matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 8, 0, 1)", 8],
  ])("reads the translation of %s", (transform, y) => {
    expect(translationY(transform)).toBe(y);
  });
});

describe("auto-scroll", () => {
  it.each<[number, number]>([
    [0, -1],
    [20, -0.5],
    [40, 0],
    [200, 0],
    [380, 0.5],
    [400, 1],
    [420, 1],
  ])("strength at %i between 0 and 400 is %d", (coordinate, strength) => {
    expect(edgeStrength(0, 400, coordinate)).toBeCloseTo(strength);
  });

  it("waits 350 ms in a zone, then scrolls 300 px a second 20 px inside the edge, and stops in the middle", () => {
    const element = box(document.createElement("div"), 0, 0, 400, 600);
    const scroll = new AutoScroll();
    const frames = (from: number, to: number, x: number) => {
      for (let now = from; now <= to; now += 20) scroll.step("x", element, x, 20, now);
    };
    frames(0, 340, 380);
    expect(element.scrollLeft).toBe(0);
    frames(360, 1340, 380);
    // 50 frames of 20 ms at half strength: 50 × 0.5 × 600 × 0.02 px.
    expect(element.scrollLeft).toBe(300);
    frames(1360, 2000, 200);
    expect(element.scrollLeft).toBe(300);
    // Back in the zone the wait starts again.
    frames(2020, 2300, 380);
    expect(element.scrollLeft).toBe(300);
  });

  it("starts over when the direction or the element changes, and a missing element stops the axis", () => {
    const left = box(document.createElement("div"), 0, 0, 400, 600);
    left.scrollTop = 100;
    const scroll = new AutoScroll();
    scroll.step("y", left, 590, 20, 0);
    scroll.step("y", left, 10, 20, 400);
    scroll.step("y", left, 10, 20, 500);
    expect(left.scrollTop).toBe(100);
    scroll.step("y", null, 10, 20, 760);
    scroll.step("y", left, 10, 20, 780);
    expect(left.scrollTop).toBe(100);
    scroll.step("y", left, 10, 20, 1140);
    expect(left.scrollTop).toBe(91);
  });
});

