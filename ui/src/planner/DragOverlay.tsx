// The copy of the dragged card that follows the pointer. Its place is first
// drawn here and then kept up by the drag itself through `overlayRef`.
import type { RefObject } from "react";
import type { Task } from "../core/records";
import { DateBadge } from "./PlannerCard";
import { overlayTransform, type DragRecord } from "./useCardDrag";

export interface DragOverlayProps {
  drag: DragRecord;
  card: Task;
  today: string;
  completed: boolean;
  overlayRef: RefObject<HTMLDivElement | null>;
}

export function DragOverlay({ drag, card, today, completed, overlayRef }: DragOverlayProps) {
  return (
    <div
      ref={overlayRef}
      className="task-drag-overlay"
      aria-hidden="true"
      style={{ transform: overlayTransform(drag), width: drag.width, height: drag.height }}
    >
      <strong>{card.title}</strong>
      <p>{card.excerpt}</p>
      <DateBadge card={card} today={today} completed={completed} />
    </div>
  );
}
