// Where a dragged card would land, read from the board's DOM: the card list
// under the pointer, the card it would stand before, and the edge zones that
// scroll the board and the lists. Every card list carries `data-task-list`
// (the stage id, empty for the inbox) and holds its cards as direct children
// carrying `data-task-id`; the stage columns lie inside `.kanban-board`.
import type { Placement } from "./board";

function inside(rect: DOMRect, x: number, y: number): boolean {
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

/**
 * The first card list in document order that holds the point. A list inside
 * the board counts only where the board's own box holds the point too, so a
 * column scrolled out of sight is no target.
 */
export function listUnderPointer(root: ParentNode, x: number, y: number): HTMLElement | null {
  for (const list of root.querySelectorAll<HTMLElement>("[data-task-list]")) {
    if (!inside(list.getBoundingClientRect(), x, y)) continue;
    const board = list.closest(".kanban-board");
    if (board === null || inside(board.getBoundingClientRect(), x, y)) return list;
  }
  return null;
}

/** The vertical translation of an element's transform ("matrix(...)" or "matrix3d(...)"), 0 without one. */
export function translationY(transform: string): number {
  const match = /^matrix(3d)?\(([^)]*)\)$/.exec(transform.trim());
  if (match === null) return 0;
  const values = match[2].split(",").map(Number);
  const value = match[1] === undefined ? values[5] : values[13];
  return Number.isFinite(value) ? value : 0;
}

/** An element's top where its running animation will leave it. */
function settledTop(element: HTMLElement): number {
  const top = element.getBoundingClientRect().top;
  const running = typeof element.getAnimations === "function" && element.getAnimations().length > 0;
  return running ? top - translationY(getComputedStyle(element).transform) : top;
}

/**
 * The drop target in a list: the stage, and the first card other than the
 * dragged one whose middle lies below the pointer (null = the end). While the
 * pointer rests on the drop slot and the target already names this stage, the
 * target stays, so the slot does not flee from under the pointer.
 */
export function dropTargetIn(list: HTMLElement, x: number, y: number, draggedId: string, current: Placement | null): Placement {
  const value = list.dataset.taskList ?? "";
  const stage = value === "" ? null : value;
  const slot = list.querySelector<HTMLElement>(":scope > .task-drop-slot");
  if (slot !== null && current !== null && current.stage === stage && inside(slot.getBoundingClientRect(), x, y)) {
    return current;
  }
  for (const child of list.children) {
    if (!(child instanceof HTMLElement)) continue;
    const id = child.dataset.taskId;
    if (id === undefined || id === draggedId) continue;
    if (settledTop(child) + child.getBoundingClientRect().height / 2 > y) return { stage, before: id };
  }
  return { stage, before: null };
}

/** The width of the zones inside an element's edges that scroll it. */
export const edgeZonePx = 40;
/** How long the pointer must stay in a zone before scrolling begins. */
export const edgeDelayMs = 350;
/** The scrolling speed at full strength. */
export const edgeSpeedPxPerSecond = 600;

/** The strength of the scroll at a coordinate between an element's two edges: −1…0 near the start, 0…1 near the end, 0 elsewhere. */
export function edgeStrength(start: number, end: number, coordinate: number): number {
  const fromStart = coordinate - start;
  const fromEnd = end - coordinate;
  if (fromStart < edgeZonePx) return -Math.min(1, (edgeZonePx - fromStart) / edgeZonePx);
  if (fromEnd < edgeZonePx) return Math.min(1, (edgeZonePx - fromEnd) / edgeZonePx);
  return 0;
}

type Axis = "x" | "y";

interface AxisEntry {
  element: HTMLElement;
  direction: number;
  since: number;
  /** The fraction of a pixel not scrolled yet: scroll offsets may hold whole pixels only. */
  carry: number;
}

/** The auto-scroll of a drag: one entry per axis, scrolling once it is old enough. */
export class AutoScroll {
  private readonly entries = new Map<Axis, AxisEntry>();

  /** One frame of one axis; `element` null stops that axis. */
  step(axis: Axis, element: HTMLElement | null, coordinate: number, frameStep: number, now: number): void {
    if (element === null) {
      this.entries.delete(axis);
      return;
    }
    const rect = element.getBoundingClientRect();
    const strength = axis === "x" ? edgeStrength(rect.left, rect.right, coordinate) : edgeStrength(rect.top, rect.bottom, coordinate);
    if (strength === 0) {
      this.entries.delete(axis);
      return;
    }
    const direction = Math.sign(strength);
    const entry = this.entries.get(axis);
    if (entry === undefined || entry.element !== element || entry.direction !== direction) {
      this.entries.set(axis, { element, direction, since: now, carry: 0 });
      return;
    }
    if (now - entry.since < edgeDelayMs) return;
    entry.carry += (strength * edgeSpeedPxPerSecond * frameStep) / 1000;
    const whole = Math.trunc(entry.carry);
    entry.carry -= whole;
    if (axis === "x") element.scrollLeft += whole;
    else element.scrollTop += whole;
  }

  clear(): void {
    this.entries.clear();
  }
}
