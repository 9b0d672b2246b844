// The archive or the trash: every held card of the list in a grid, the next
// page loaded as the grid nears its end or on "Показать ещё".
import type { ReactNode } from "react";
import { plannerTexts } from "../core/texts";
import type { Task } from "../core/records";
import { useCardListHandlers } from "./cardEvents";

/** The collection loads its next page this close to its end. */
export const pageAheadPx = 240;

export interface CardCollectionProps {
  tasks: Task[];
  /** The list holds more cards than are loaded. */
  more: boolean;
  empty: boolean;
  loadingMore: boolean;
  saving: boolean;
  onMore(): void;
  renderCard(card: Task, index: number, pending: boolean): ReactNode;
}

export function CardCollection({ tasks, more, empty, loadingMore, saving, onMore, renderCard }: CardCollectionProps) {
  const handlers = useCardListHandlers();
  return (
    <div
      className="planner-collection"
      {...handlers}
      onScroll={(event) => {
        const element = event.currentTarget;
        if (element.scrollHeight - element.scrollTop - element.clientHeight < pageAheadPx) onMore();
      }}
    >
      {tasks.map((card, index) => renderCard(card, index, false))}
      {more && (
        <button type="button" className="planner-more" disabled={loadingMore || saving} onClick={onMore}>
          {loadingMore ? plannerTexts.loading : plannerTexts.showMore}
        </button>
      )}
      {empty && <p className="planner-empty">{plannerTexts.emptyCollection}</p>}
    </div>
  );
}
