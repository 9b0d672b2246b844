// The planner view of the journal screen: the rail (PlannerRail), the board
// of stage columns (StageBoard) or the archive or trash (CardCollection), the
// stored draft's block, the drag's overlay and the task dialog. Its state
// lives in a BoardStore; this component joins the parts.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { plannerTexts, uiTexts } from "../core/texts";
import type { PlannerChanged, Task, TaskLink } from "../core/records";
import type { PlannerHandle } from "./plannerHandle";
import { defaultPlannerFilters, followingId, groupOf, stepPlacement, type PlannerFilters, type PlannerView } from "./board";
import { BoardStore, draftStored, held } from "./boardStore";
import { CardEventsContext, type CardEvents } from "./cardEvents";
import { CardCollection } from "./CardCollection";
import { placementIn, type DrawnPlacement } from "./CardList";
import { DragOverlay } from "./DragOverlay";
import { PlannerCard, type CardActions } from "./PlannerCard";
import { PlannerRail } from "./PlannerRail";
import { PlannerTools, type PlannerToolsHandle } from "./PlannerTools";
import { StageBoard } from "./StageBoard";
import { TaskDialog } from "./TaskDialog";
import { useAssignees } from "./useAssignees";
import { useCardDrag } from "./useCardDrag";
import { useCardTrashMenu } from "./useCardTrashMenu";
import { useEdgeScroll, useSidewaysWheel } from "./useEdgeScroll";
import { useReorderAnimation } from "./useReorderAnimation";

export const plannerUpdatedEvent = "planner-updated";

export interface PlannerBoardProps {
  onDiary(): void;
  onSettings(): void;
  onLock(): void;
  onExpand(): void;
  collapsed: boolean;
  onSource(link: TaskLink): void;
  sidebarSlot: HTMLElement | null;
  /** Receives the board's handle while it is shown. */
  handleRef(handle: PlannerHandle | null): void;
  /** Told whether "Новая задача" can act now (as the rail's button). */
  onCreatable?(creatable: boolean): void;
}

const headings: Record<PlannerView, string> = { active: plannerTexts.board, archived: plannerTexts.archive, deleted: uiTexts.trash };

export function PlannerBoard(props: PlannerBoardProps) {
  const { onDiary, onSettings, onLock, onExpand, collapsed, onSource, sidebarSlot, handleRef, onCreatable } = props;
  const [store] = useState(() => new BoardStore());
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const board = held(state);
  const cards = store.cards();
  const assignees = useAssignees();
  const tools = useRef<PlannerToolsHandle>(null);
  const boardElement = useRef<HTMLDivElement>(null);
  const { saving, opening, dialog, filters, view, pendingMove } = state;
  const stored = draftStored(state);
  const blocked = saving || opening || stored;
  const creatable = board !== null && !blocked;
  useEffect(() => onCreatable?.(creatable), [creatable, onCreatable]);

  useEffect(() => {
    store.show();
    return () => store.hide();
  }, [store]);

  useEffect(() => {
    const onUpdated = (event: Event) => store.plannerUpdated(event);
    window.addEventListener(plannerUpdatedEvent, onUpdated);
    return () => window.removeEventListener(plannerUpdatedEvent, onUpdated);
  }, [store]);

  const edge = useEdgeScroll(boardElement);
  const { stopEdgeScroll } = edge;
  useSidewaysWheel(boardElement, board !== null && view === "active");
  const commit = useCallback((id: string, target: { stage: string | null; before: string | null }) => store.moveCard(id, target.stage, target.before), [store]);
  const { drag, overlay, start, cancel } = useCardDrag({ commit, disabled: blocked || dialog !== null || view !== "active", stopEdgeScroll });

  useEffect(() => {
    handleRef({
      create: () => store.startNewTask(),
      focusSearch: () => tools.current?.focusSearch(),
      flush: async () => {
        cancel();
        await store.flush();
      },
    });
    return () => handleRef(null);
  }, [store, handleRef, cancel]);

  const setFilters = useCallback(
    (next: PlannerFilters) => {
      cancel();
      store.setFilters(next);
    },
    [store, cancel],
  );

  // An assignee archived in the settings no longer filters the board.
  useEffect(() => {
    const id = store.getSnapshot().filters.assigneeId;
    if (id !== null && assignees.items.some((assignee) => assignee.id === id && assignee.archived)) {
      setFilters({ ...store.getSnapshot().filters, assigneeId: null });
    }
  }, [assignees.items, store, setFilters]);

  useCardTrashMenu(cards.filtered, blocked || dialog !== null, (card) => store.setCardFlag(card, "deleted", true));

  const placement = useMemo((): DrawnPlacement | null => {
    if (drag !== null) {
      const card = board?.tasks.find((task) => task.id === drag.id);
      if (card === undefined) return null;
      const target = drag.target ?? { stage: card.stageId, before: followingId(groupOf(cards.visibleGroups, card.stageId), card.id) };
      return { id: drag.id, ...target, slotHeight: drag.height };
    }
    if (pendingMove !== null) {
      const card = cards.filtered.find((task) => task.id === pendingMove.id);
      return { ...pendingMove, card };
    }
    return null;
  }, [drag, pendingMove, board, cards]);

  useReorderAnimation(drag !== null, placement?.stage, [board, cards.filtered, pendingMove], [drag?.id, placement?.before]);

  const stages = board?.stages ?? [];
  const completedStages = useMemo(() => new Set(stages.filter((stage) => stage.completed).map((stage) => stage.id)), [stages]);
  const names = useMemo(() => new Map(assignees.items.map((assignee) => [assignee.id, assignee.name])), [assignees.items]);
  const filtering = cards.filtering;

  // The cards' callbacks stay the same objects across frames, so a drag
  // redraws only the cards whose own properties changed.
  const latestCards = useRef(cards);
  latestCards.current = cards;
  const actions = useMemo<CardActions>(
    () => ({
      moveToStage: (card, stage) => store.moveCard(card.id, stage, null),
      step: (card, direction) => {
        const before = stepPlacement(groupOf(latestCards.current.visibleGroups, card.stageId), card.id, direction);
        if (before !== undefined) store.moveCard(card.id, card.stageId, before);
      },
      flag: (card, field, value) => store.setCardFlag(card, field, value),
    }),
    [store],
  );
  const latestTasks = useRef(board?.tasks ?? []);
  latestTasks.current = board?.tasks ?? [];
  const cardEvents = useMemo<CardEvents>(
    () => ({
      press: (event, id, element) => {
        const card = latestTasks.current.find((task) => task.id === id);
        if (card !== undefined && !card.archived && !card.deleted) start(event, id, element);
      },
      open: (id) => {
        const card = latestTasks.current.find((task) => task.id === id);
        if (card !== undefined) void store.openTask(card);
      },
    }),
    [store, start],
  );
  const renderCard = useCallback(
    (card: Task, index: number, pending: boolean) => {
      const group = groupOf(cards.visibleGroups, card.stageId);
      const completed = card.stageId !== null && completedStages.has(card.stageId);
      const assignee = card.assigneeId === null ? "" : (names.get(card.assigneeId) ?? (assignees.error !== "" ? assignees.error : "..."));
      return (
        <PlannerCard
          key={card.id}
          card={card}
          stages={stages}
          completed={completed}
          today={state.today}
          first={index <= 0}
          last={index >= group.length - 1}
          assignee={assignee}
          openDisabled={saving || stored}
          blocked={blocked}
          movable={!saving && !card.archived && !card.deleted && !stored}
          pending={pending}
          actions={actions}
        />
      );
    },
    [cards, completedStages, names, assignees.error, stages, state.today, saving, stored, blocked, actions],
  );

  const dragged = drag === null ? undefined : board?.tasks.find((task) => task.id === drag.id);
  const inbox = groupOf(cards.visibleGroups, null);
  const collectionMore = board !== null && view !== "active" && board.tasks.length < board.counts[view];
  const loadMore = useCallback(() => void store.loadMoreCards(), [store]);

  return (
    <CardEventsContext.Provider value={cardEvents}>
      <PlannerRail
        collapsed={collapsed}
        onExpand={onExpand}
        onDiary={onDiary}
        onSettings={onSettings}
        onLock={onLock}
        newDisabled={!creatable}
        onNew={() => store.startNewTask()}
        view={view}
        saving={saving}
        onView={(next) => store.selectView(next)}
        inbox={inbox}
        placement={placementIn(placement, null, inbox)}
        inboxEmpty={!filtering && board !== null && groupOf(cards.groups, null).length === 0}
        renderCard={renderCard}
      />
      <main className="planner-main">
        <header className="planner-heading">
          <p className="eyebrow">{plannerTexts.eyebrow}</p>
          <h2>{headings[view]}</h2>
          {view === "active" && (
            <PlannerTools ref={tools} filters={filters} assignees={assignees.items} sidebarSlot={sidebarSlot} collapsed={collapsed} onFilters={setFilters} />
          )}
          <button type="button" onClick={onSettings}>
            {plannerTexts.stageSettings}
          </button>
        </header>
        {view === "deleted" && <p className="planner-empty">{plannerTexts.trashPurge}</p>}
        {state.error !== "" && (
          <div className="planner-error" role="alert">
            <span>{state.error}</span>
            <button type="button" onClick={() => void store.loadBoard()}>
              {plannerTexts.refresh}
            </button>
          </div>
        )}
        {saving && (
          <p className="planner-transfer-status" role="status">
            {plannerTexts.moveSaving}
          </p>
        )}
        {board !== null && board.draftId !== null && dialog === null && (
          <div className="planner-recovery">
            <strong>{plannerTexts.draftStored}</strong>
            <p>{board.draftTitle !== null && board.draftTitle !== "" ? board.draftTitle : uiTexts.untitled}</p>
            <p>{plannerTexts.draftHint}</p>
            <button type="button" disabled={opening || saving} onClick={() => void store.openTask()}>
              {plannerTexts.draftContinue}
            </button>
            <button type="button" disabled={saving || opening} onClick={() => store.deleteDraft()}>
              {plannerTexts.draftDelete}
            </button>
          </div>
        )}
        {view === "active" && (state.savedHidden || (filtering && board !== null && cards.filtered.length === 0)) && (
          <div className="planner-filter-note" role="status">
            <span>{state.savedHidden ? plannerTexts.savedHidden : plannerTexts.noneFound}</span>
            <button type="button" onClick={() => setFilters(defaultPlannerFilters)}>
              {plannerTexts.resetFilters}
            </button>
          </div>
        )}
        {board === null && state.error === "" && <p>{plannerTexts.loading}</p>}
        {board !== null && view === "active" && (
          <StageBoard
            stages={stages}
            visibleGroups={cards.visibleGroups}
            placement={placement}
            renderCard={renderCard}
            boardRef={boardElement}
            edge={edge}
            dragging={drag !== null}
          />
        )}
        {board !== null && view !== "active" && (
          <CardCollection
            key={view}
            tasks={board.tasks}
            more={collectionMore}
            empty={board.counts[view] === 0}
            loadingMore={state.loadingMore}
            saving={saving}
            onMore={loadMore}
            renderCard={renderCard}
          />
        )}
      </main>
      {drag !== null && dragged !== undefined && (
        <DragOverlay
          drag={drag}
          card={dragged}
          today={state.today}
          completed={dragged.stageId !== null && completedStages.has(dragged.stageId)}
          overlayRef={overlay}
        />
      )}
      {dialog !== null && (
        <TaskDialog
          key={dialog.initial.id}
          initial={dialog.initial}
          recovered={dialog.recovered}
          readOnly={dialog.readOnly}
          onSource={(link) => {
            void (store.dialogFlush?.() ?? Promise.resolve()).then(() => onSource(link));
          }}
          onSaved={(reply: PlannerChanged) => store.dialogSaved(reply)}
          onClose={() => store.dialogClosed()}
          flushRef={store.setDialogFlush}
        />
      )}
    </CardEventsContext.Provider>
  );
}
