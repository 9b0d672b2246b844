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
    // Every place is read before any animation is touched: reading a place
    // after a change to another card's animation would lay the page out
    // again, once per card.
    const cards = [...document.querySelectorAll<HTMLElement>("[data-task-list] > [data-task-id]")];
    const places = cards.map((card) => ({ top: card.offsetTop, list: card.parentElement }));
    const next = new Map<string, Seen>();
    const animate = dragging && !prefersReducedMotion();
    cards.forEach((card, index) => {
      const id = card.dataset.taskId ?? "";
      const place = places[index];
      next.set(id, place);
      if (typeof card.getAnimations !== "function") return;
      const before = seen.current.get(id);
      const moved = before !== undefined && before.list === place.list && before.top !== place.top;
      if (!dragging || moved) {
        for (const running of card.getAnimations()) running.cancel();
      }
      if (animate && moved) {
        card.animate([{ transform: `translateY(${before.top - place.top}px)` }, { transform: "translateY(0)" }], {
          duration: reorderMs,
          easing: "ease-out",
        });
      }
    });
    seen.current = next;
    // `keys` name what a redraw that moves cards depends on.
  }, [dragging, ...keys]);
}
