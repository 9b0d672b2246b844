// The reordering animation during a drag: after each redraw every card that
// moved within its list slides from its old place to its new one, so the
// drop slot opens smoothly. Outside a drag no card animates.
import { useLayoutEffect, useRef } from "react";
import { prefersReducedMotion } from "./useEdgeScroll";

export const reorderMs = 120;

interface Seen {
  top: number;
  list: Element | null;
}

export function useReorderAnimation(dragging: boolean, keys: readonly unknown[]): void {
  const seen = useRef(new Map<string, Seen>());
  useLayoutEffect(() => {
    const cards = document.querySelectorAll<HTMLElement>("[data-task-list] > [data-task-id]");
    const next = new Map<string, Seen>();
    const animate = dragging && !prefersReducedMotion();
    for (const card of cards) {
      const id = card.dataset.taskId ?? "";
      const place = { top: card.offsetTop, list: card.parentElement };
      next.set(id, place);
      if (typeof card.getAnimations !== "function") continue;
      const before = seen.current.get(id);
      if (!dragging) {
        for (const running of card.getAnimations()) running.cancel();
      } else if (before !== undefined && before.list === place.list && before.top !== place.top) {
        for (const running of card.getAnimations()) running.cancel();
        if (animate) {
          card.animate([{ transform: `translateY(${before.top - place.top}px)` }, { transform: "translateY(0)" }], {
            duration: reorderMs,
            easing: "ease-out",
          });
        }
      }
    }
    seen.current = next;
    // `keys` name what a redraw that moves cards depends on.
  }, [dragging, ...keys]);
}
