// The board of stage columns and its two edge buttons. A column is drawn again
// only when its cards or the drag's placement in it change. An edge button
// shows only while the board can scroll that way, in the board's side margin
// beside the columns.
import { memo, useEffect, useState, type ReactNode, type RefObject } from "react";
import { plannerTexts } from "../core/texts";
import type { Stage, Task } from "../core/records";
import { groupOf, type StageGroups } from "./board";
import { CardList, placementIn, type DrawnPlacement } from "./CardList";
import type { EdgeScroll } from "./useEdgeScroll";

export interface StageBoardProps {
  stages: Stage[];
  visibleGroups: StageGroups;
  placement: DrawnPlacement | null;
  renderCard(card: Task, index: number, pending: boolean): ReactNode;
  boardRef: RefObject<HTMLDivElement | null>;
  edge: EdgeScroll;
  dragging: boolean;
}

interface ColumnProps {
  stage: Stage;
  visible: Task[];
  placement: DrawnPlacement | null;
  renderCard: StageBoardProps["renderCard"];
}

const StageColumn = memo(function StageColumn({ stage, visible, placement, renderCard }: ColumnProps) {
  const slotHere = placement !== null && placement.stage === stage.id;
  return (
    <section className="kanban-column" aria-label={stage.title}>
      <header>
        <h3>{stage.completed ? `✓ ${stage.title}` : stage.title}</h3>
        <span>{visible.length}</span>
      </header>
      <CardList className="kanban-cards" stage={stage.id} visible={visible} placement={placement} renderCard={renderCard}>
        {visible.length === 0 && !slotHere && <p className="planner-empty">{plannerTexts.dropHere}</p>}
      </CardList>
    </section>
  );
});

/** Which ways the element can scroll sideways, with a pixel's slack for rounding. */
export function sidewaysRoom(element: HTMLElement): { left: boolean; right: boolean } {
  const max = element.scrollWidth - element.clientWidth;
  return { left: element.scrollLeft > 1, right: max - element.scrollLeft > 1 };
}

function useSidewaysRoom(board: RefObject<HTMLElement | null>, columns: number) {
  const [room, setRoom] = useState({ left: false, right: false });
  useEffect(() => {
    const element = board.current;
    if (element === null) return;
    const measure = () => {
      const next = sidewaysRoom(element);
      setRoom((current) => (current.left === next.left && current.right === next.right ? current : next));
    };
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, [board, columns]);
  return room;
}

export function StageBoard({ stages, visibleGroups, placement, renderCard, boardRef, edge, dragging }: StageBoardProps) {
  const room = useSidewaysRoom(boardRef, stages.length);
  const { startEdgeScroll, stopEdgeScroll, clickEdge } = edge;
  // A button that goes away under the pointer gets no leave: its hover scroll ends here.
  useEffect(() => {
    if (!room.left || !room.right) stopEdgeScroll();
  }, [room.left, room.right, stopEdgeScroll]);
  return (
    <div className="board-viewport">
      <div className="kanban-board" ref={boardRef}>
        {stages.length === 0 && <p className="planner-empty">{plannerTexts.noStages}</p>}
        {stages.map((stage) => {
          const visible = groupOf(visibleGroups, stage.id);
          return <StageColumn key={stage.id} stage={stage} visible={visible} placement={placementIn(placement, stage.id, visible)} renderCard={renderCard} />;
        })}
      </div>
      {([-1, 1] as const)
        .filter((direction) => (direction < 0 ? room.left : room.right))
        .map((direction) => (
          <button
            key={direction}
            type="button"
            className={direction < 0 ? "board-edge left" : "board-edge right"}
            aria-label={direction < 0 ? plannerTexts.scrollLeft : plannerTexts.scrollRight}
            onPointerEnter={() => {
              if (!dragging) startEdgeScroll(direction);
            }}
            onPointerLeave={stopEdgeScroll}
            onClick={() => clickEdge(direction)}
          >
            {direction < 0 ? "‹" : "›"}
          </button>
        ))}
    </div>
  );
}
