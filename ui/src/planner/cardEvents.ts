// The cards' pointer, click and drag-start handlers, attached once to the
// list that holds them rather than to every card: a board of thousands of
// cards then makes no closures per card, and a card's element is found from
// the event's target.
import { createContext, useContext, useMemo, type DragEvent, type MouseEvent, type PointerEvent } from "react";

export interface CardEvents {
  /** A press on the card `id`, whose element is `card`. */
  press(event: PointerEvent<HTMLElement>, id: string, card: HTMLElement): void;
  /** The card's open button was used. */
  open(id: string): void;
}

export const CardEventsContext = createContext<CardEvents | null>(null);

/** The card of the list (a direct child carrying `data-task-id`) around the event's target. */
export function cardAround(target: EventTarget | null, list: Element): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  let card = target.closest<HTMLElement>("[data-task-id]");
  while (card !== null && card.parentElement !== list) card = card.parentElement?.closest<HTMLElement>("[data-task-id]") ?? null;
  return card;
}

export interface CardListHandlers {
  onPointerDown(event: PointerEvent<HTMLElement>): void;
  onClick(event: MouseEvent<HTMLElement>): void;
  onDragStart(event: DragEvent<HTMLElement>): void;
}

/** The handlers a card list attaches for the cards it holds. */
export function useCardListHandlers(): CardListHandlers {
  const events = useContext(CardEventsContext);
  return useMemo<CardListHandlers>(
    () => ({
      onPointerDown(event) {
        const card = cardAround(event.target, event.currentTarget);
        const id = card?.dataset.taskId;
        if (card !== null && id !== undefined) events?.press(event, id, card);
      },
      onClick(event) {
        const card = cardAround(event.target, event.currentTarget);
        const id = card?.dataset.taskId;
        if (card === null || id === undefined || !(event.target instanceof Element)) return;
        const button = event.target.closest<HTMLButtonElement>(".planner-card-open");
        if (button === null || button.disabled || button.parentElement !== card) return;
        events?.open(id);
      },
      onDragStart(event) {
        if (cardAround(event.target, event.currentTarget) !== null) event.preventDefault();
      },
    }),
    [events],
  );
}
