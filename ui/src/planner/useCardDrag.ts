// The pointer drag of a card. A press records the card; once the pointer has
// moved 6 px the drag becomes active and, on every animation frame, scrolls
// near the edges, finds the drop target and moves the overlay. A copy of the
// record is published for drawing only when the drag starts or its target
// changes, so the board redraws only then; the overlay follows the pointer
// through its element's style. Pointer moves only update the record. The
// release hands the target to `commit`; nothing is sent while dragging.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import type { Placement } from "./board";
import { AutoScroll, dropTargetIn, listUnderPointer } from "./dragGeometry";

export interface DragRecord {
  id: string;
  pointer: number;
  x: number;
  y: number;
  startX: number;
  startY: number;
  offsetX: number;
  offsetY: number;
  width: number;
  height: number;
  target: Placement | null;
  active: boolean;
}

export interface CardDragInputs {
  commit: (id: string, target: Placement) => void;
  disabled: boolean;
  stopEdgeScroll: () => void;
}

export interface CardDrag {
  drag: DragRecord | null;
  /** The overlay drawn for the drag; its place is set on every frame. */
  overlay: RefObject<HTMLDivElement | null>;
  /** A press on the card `id` whose element is `card`. */
  start: (event: ReactPointerEvent<HTMLElement>, id: string, card: HTMLElement) => void;
  cancel: () => void;
}

/** The distance a press must move to become a drag. */
export const dragThresholdPx = 6;
/** Clicks this soon after a drag ended are swallowed. */
export const clickSwallowMs = 400;
/** The longest frame step that scrolling uses. */
export const maxFrameStepMs = 40;

const ignoredTargets = "details, input, select, textarea, a, button:not(.planner-card-open)";

function pointInside(list: HTMLElement | null, x: number, y: number): HTMLElement | null {
  if (list === null) return null;
  const rect = list.getBoundingClientRect();
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom ? list : null;
}

export function useCardDrag(inputs: CardDragInputs): CardDrag {
  const latest = useRef(inputs);
  latest.current = inputs;
  const [drag, setDrag] = useState<DragRecord | null>(null);
  const record = useRef<DragRecord | null>(null);
  const frame = useRef(0);
  const lastFrame = useRef(0);
  const swallowUntil = useRef(0);
  const scroll = useRef(new AutoScroll());
  const overlay = useRef<HTMLDivElement | null>(null);
  const published = useRef<DragRecord | null>(null);

  const end = useCallback(() => {
    const current = record.current;
    if (current === null) return;
    record.current = null;
    cancelAnimationFrame(frame.current);
    frame.current = 0;
    lastFrame.current = 0;
    scroll.current.clear();
    const root = document.documentElement;
    if (root.hasPointerCapture?.(current.pointer)) root.releasePointerCapture(current.pointer);
    document.body.classList.remove("task-dragging");
    if (current.active) swallowUntil.current = performance.now() + clickSwallowMs;
    published.current = null;
    setDrag(null);
  }, []);

  const targetAt = useCallback((current: DragRecord): Placement | null => {
    const list = listUnderPointer(document, current.x, current.y);
    return list === null ? null : dropTargetIn(list, current.x, current.y, current.id, current.target);
  }, []);

  const tick = useCallback(
    (now: number) => {
      const current = record.current;
      if (current === null || !current.active) return;
      const step = lastFrame.current === 0 ? 0 : Math.min(now - lastFrame.current, maxFrameStepMs);
      lastFrame.current = now;
      const board = document.querySelector<HTMLElement>(".kanban-board");
      scroll.current.step("x", pointInside(board?.parentElement ?? null, current.x, current.y) === null ? null : board, current.x, step, now);
      scroll.current.step("y", listUnderPointer(document, current.x, current.y), current.y, step, now);
      current.target = targetAt(current);
      const shown = published.current;
      if (shown === null || !sameTarget(shown.target, current.target)) {
        published.current = { ...current };
        setDrag(published.current);
      } else if (overlay.current !== null) {
        overlay.current.style.transform = overlayTransform(current);
      }
      frame.current = requestAnimationFrame(tick);
    },
    [targetAt],
  );

  const start = useCallback((event: ReactPointerEvent<HTMLElement>, id: string, card: HTMLElement) => {
    if (latest.current.disabled || event.button !== 0 || !event.isPrimary || record.current !== null) return;
    if (event.target instanceof Element && event.target.closest(ignoredTargets) !== null) return;
    const rect = card.getBoundingClientRect();
    record.current = {
      id,
      pointer: event.pointerId,
      x: event.clientX,
      y: event.clientY,
      startX: event.clientX,
      startY: event.clientY,
      offsetX: event.clientX - rect.left,
      offsetY: event.clientY - rect.top,
      width: rect.width,
      height: rect.height,
      target: null,
      active: false,
    };
  }, []);

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const current = record.current;
      if (current === null || event.pointerId !== current.pointer) return;
      current.x = event.clientX;
      current.y = event.clientY;
      if (!current.active && Math.hypot(current.x - current.startX, current.y - current.startY) >= dragThresholdPx) {
        current.active = true;
        latest.current.stopEdgeScroll();
        try {
          document.documentElement.setPointerCapture(current.pointer);
        } catch {
          // A pointer that is already gone cannot be captured; the drag goes on without.
        }
        document.body.classList.add("task-dragging");
        window.getSelection()?.removeAllRanges();
        frame.current = requestAnimationFrame(tick);
      }
      if (current.active) event.preventDefault();
    };
    const onUp = (event: PointerEvent) => {
      const current = record.current;
      if (current === null || event.pointerId !== current.pointer) return;
      current.x = event.clientX;
      current.y = event.clientY;
      const target = current.active ? targetAt(current) : null;
      end();
      if (target !== null && !latest.current.disabled) latest.current.commit(current.id, target);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && record.current !== null) {
        event.preventDefault();
        end();
      }
    };
    const onClick = (event: MouseEvent) => {
      if (swallowUntil.current !== 0 && performance.now() < swallowUntil.current) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    const onPress = () => {
      swallowUntil.current = 0;
    };
    const onHidden = () => {
      if (document.hidden) end();
    };
    const listeners: [EventTarget, string, (event: never) => void, AddEventListenerOptions | boolean][] = [
      [window, "pointermove", onMove, { passive: false }],
      [window, "pointerup", onUp, false],
      [window, "pointercancel", end, false],
      [window, "blur", end, false],
      [window, "lostpointercapture", end, false],
      [window, "keydown", onKey, true],
      [window, "click", onClick, true],
      [window, "pointerdown", onPress, true],
      [document, "visibilitychange", onHidden, false],
    ];
    for (const [target, type, listener, options] of listeners) target.addEventListener(type, listener as EventListener, options);
    return () => {
      for (const [target, type, listener, options] of listeners) target.removeEventListener(type, listener as EventListener, options);
      end();
    };
  }, [end, targetAt, tick]);

  useEffect(() => {
    if (inputs.disabled) end();
  }, [inputs.disabled, end]);

  return { drag, overlay, start, cancel: end };
}

/** The overlay's place: a transform, so that following the pointer lays nothing out. */
export function overlayTransform(record: DragRecord): string {
  return `translate(${record.x - record.offsetX}px, ${record.y - record.offsetY}px) rotate(1.2deg)`;
}

function sameTarget(a: Placement | null, b: Placement | null): boolean {
  return a === b || (a !== null && b !== null && a.stage === b.stage && a.before === b.before);
}
