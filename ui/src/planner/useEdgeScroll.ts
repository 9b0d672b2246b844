// The board's two edge buttons: hovering one scrolls the board sideways after
// a short wait, a click scrolls it by a step, and Shift with the wheel over
// the board scrolls it sideways.
import { useCallback, useEffect, useRef, type RefObject } from "react";

/** The hover scroll begins this long after the pointer entered the button. */
export const hoverDelayMs = 350;
/** The hover scroll's speed, in px per ms of frame time. */
export const hoverSpeed = 0.45;
/** A click on an edge button scrolls this far. */
export const edgeClickPx = 280;

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export interface EdgeScroll {
  startEdgeScroll: (direction: -1 | 1) => void;
  stopEdgeScroll: () => void;
  clickEdge: (direction: -1 | 1) => void;
}

export function useEdgeScroll(board: RefObject<HTMLElement | null>): EdgeScroll {
  const direction = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const frame = useRef(0);

  const stopEdgeScroll = useCallback(() => {
    direction.current = 0;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    cancelAnimationFrame(frame.current);
    frame.current = 0;
  }, []);

  const startEdgeScroll = useCallback(
    (next: -1 | 1) => {
      if (direction.current === next) return;
      stopEdgeScroll();
      direction.current = next;
      timer.current = setTimeout(() => {
        timer.current = null;
        let last = 0;
        const step = (now: number) => {
          const element = board.current;
          if (direction.current !== next || element === null) return;
          const elapsed = last === 0 ? 0 : Math.min(now - last, 40);
          last = now;
          element.scrollLeft += next * elapsed * hoverSpeed;
          frame.current = requestAnimationFrame(step);
        };
        frame.current = requestAnimationFrame(step);
      }, hoverDelayMs);
    },
    [board, stopEdgeScroll],
  );

  const clickEdge = useCallback(
    (to: -1 | 1) => {
      board.current?.scrollBy({ left: to * edgeClickPx, behavior: prefersReducedMotion() ? "instant" : "smooth" });
    },
    [board],
  );

  useEffect(() => stopEdgeScroll, [stopEdgeScroll]);

  return { startEdgeScroll, stopEdgeScroll, clickEdge };
}

/** Shift with the wheel over the element scrolls it sideways by the wheel's vertical turn. */
export function useSidewaysWheel(board: RefObject<HTMLElement | null>, shown: boolean): void {
  useEffect(() => {
    const element = board.current;
    if (!shown || element === null) return;
    const onWheel = (event: WheelEvent) => {
      if (!event.shiftKey || event.deltaY === 0) return;
      event.preventDefault();
      element.scrollLeft += event.deltaY;
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [board, shown]);
}
