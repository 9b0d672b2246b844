// One list of cards (the inbox or a stage column) as the board draws it: the
// visible cards without the placed one, and at the placement either the drop
// slot of a running drag or the card whose move is being saved.
import { memo, type ReactNode } from "react";
import type { Task } from "../core/records";
import type { Placement } from "./board";
import { useCardListHandlers } from "./cardEvents";

/** Where the dragged card, or the card whose move is being saved, is drawn. */
export interface DrawnPlacement extends Placement {
  id: string;
  /** The drop slot's height during a drag; absent after the drop. */
  slotHeight?: number;
  /** The card drawn at its new place after the drop, when the filter shows it. */
  card?: Task;
}

export interface CardListProps {
  className: string;
  label?: string;
  stage: string | null;
  /** The list's visible cards in board order. */
  visible: Task[];
  placement: DrawnPlacement | null;
  renderCard(card: Task, index: number, pending: boolean): ReactNode;
  children?: ReactNode;
}

/**
 * The placement as one list needs it: null when the list neither holds the
 * placement nor the placed card, so that a list the drag does not touch is
 * not redrawn.
 */
export function placementIn(placement: DrawnPlacement | null, stage: string | null, visible: Task[]): DrawnPlacement | null {
  if (placement === null || placement.stage === stage || visible.some((card) => card.id === placement.id)) return placement;
  return null;
}

export const CardList = memo(function CardList({ className, label, stage, visible, placement, renderCard, children }: CardListProps) {
  const handlers = useCardListHandlers();
  const drawn: ReactNode[] = [];
  const here = placement !== null && placement.stage === stage;
  visible.forEach((card, index) => {
    if (placement !== null && card.id === placement.id) return;
    if (here && card.id === placement.before) drawn.push(placed(placement, visible, renderCard));
    drawn.push(renderCard(card, index, false));
  });
  if (here && (placement.before === null || !visible.some((card) => card.id === placement.before && card.id !== placement.id))) {
    drawn.push(placed(placement, visible, renderCard));
  }
  return (
    <div className={className} aria-label={label} data-task-list={stage ?? ""} {...handlers}>
      {drawn}
      {children}
    </div>
  );
});

function placed(placement: DrawnPlacement, visible: Task[], renderCard: CardListProps["renderCard"]): ReactNode {
  if (placement.slotHeight !== undefined) {
    return <div key="task-drop-slot" className="task-drop-slot" aria-hidden="true" style={{ height: placement.slotHeight }} />;
  }
  if (placement.card === undefined) return null;
  const index = visible.findIndex((card) => card.id === placement.id);
  return renderCard(placement.card, index, true);
}
