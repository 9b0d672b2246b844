// The reordering animation during a drag: after each redraw every card that
// moved within its list slides from its old place to its new one, so the
// drop slot opens smoothly. Outside a drag no card animates and no place is
// read: reading a place lays out the whole board, which with thousands of
// cards costs more than drawing them.
import { useLayoutEffect, useRef } from "react";
import { prefersReducedMotion } from "./useEdgeScroll";

export const reorderMs = 120;

interface Seen {
  top: number;
  list: Element | null;
}

const cardsSelector = "[data-task-list] > [data-task-id]";

function cardsOf(lists: readonly (string | null)[] | null): HTMLElement[] {
  if (lists === null) return [...document.querySelectorAll<HTMLElement>(cardsSelector)];
  const wanted = new Set(lists.map((list) => list ?? ""));
  return [...document.querySelectorAll<HTMLElement>("[data-task-list]")]
    .filter((element) => wanted.has(element.dataset.taskList ?? ""))
    .flatMap((element) => [...element.querySelectorAll<HTMLElement>(":scope > [data-task-id]")]);
}

function sameKeys(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((key, index) => Object.is(key, b[index]));
}

/**
 * `list` is the list that holds the drop slot now; `board` names what a
 * redraw that moves cards in any list depends on (the board's data), `place`
 * what moves the slot (the dragged card and its target). When only the slot
 * moved, only the list it left and the list it entered are read.
 */
export function useReorderAnimation(dragging: boolean, list: string | null | undefined, board: readonly unknown[], place: readonly unknown[]): void {
  const seen = useRef(new Map<string, Seen>());
  const animated = useRef(new Set<HTMLElement>());
  const last = useRef<{ list: string | null | undefined; board: readonly unknown[] } | null>(null);
  useLayoutEffect(() => {
    if (!dragging) {
      for (const card of animated.current) {
        if (typeof card.getAnimations === "function") for (const running of card.getAnimations()) running.cancel();
      }
      animated.current.clear();
      seen.current.clear();
      last.current = null;
      return;
    }
    const before = last.current;
    const whole = before === null || !sameKeys(before.board, board);
    const lists = whole ? null : [...new Set([before.list, list].filter((id): id is string | null => id !== undefined))];
    last.current = { list, board };
    // Every place is read before any animation is touched: reading a place
    // after a change to another card's animation would lay the page out
    // again, once per card.
    const cards = cardsOf(lists);
    const places = cards.map((card) => ({ top: card.offsetTop, list: card.parentElement }));
    const next = whole ? new Map<string, Seen>() : seen.current;
    const moved: { card: HTMLElement; from: number; to: number }[] = [];
    cards.forEach((card, index) => {
      const id = card.dataset.taskId ?? "";
      const place = places[index];
      const earlier = seen.current.get(id);
      next.set(id, place);
      if (earlier !== undefined && earlier.list === place.list && earlier.top !== place.top) moved.push({ card, from: earlier.top, to: place.top });
    });
    // Only the cards in sight of their list slide: an animation gives its
    // card a layer of its own, and a long list would get hundreds.
    const sight = new Map<Element, DOMRect>();
    const shown = moved.filter(({ card }) => {
      const list = card.parentElement;
      if (list === null) return false;
      let box = sight.get(list);
      if (box === undefined) {
        box = list.getBoundingClientRect();
        sight.set(list, box);
      }
      const rect = card.getBoundingClientRect();
      return rect.bottom >= box.top - rect.height && rect.top <= box.bottom + rect.height;
    });
    const animate = !prefersReducedMotion();
    for (const { card } of moved) {
      if (typeof card.getAnimations === "function") for (const running of card.getAnimations()) running.cancel();
    }
    if (animate) {
      for (const { card, from, to } of shown) {
        if (typeof card.animate !== "function") continue;
        card.animate([{ transform: `translateY(${from - to}px)` }, { transform: "translateY(0)" }], { duration: reorderMs, easing: "ease-out" });
        animated.current.add(card);
      }
    }
    seen.current = next;
    // `board` and `place` name what a redraw that moves cards depends on.
  }, [dragging, list, ...board, ...place]);
}
