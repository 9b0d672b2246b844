// The planner view of the journal screen: the rail with the three lists and
// the inbox, the board of stage columns (or the archive or trash), the cards
// with their menus and drag and drop, the stored draft's block and the task
// dialog. Its state lives in a BoardStore; this component draws it.
import { Lock, PanelLeftOpen, Plus, Settings } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from "react";
import type { PlannerChanged, Task, TaskLink } from "../core/records";
import type { PlannerHandle } from "./plannerHandle";
import { defaultPlannerFilters, followingId, groupOf, stepPlacement, type PlannerFilters, type PlannerView } from "./board";
import { BoardStore, draftStored, held } from "./boardStore";
import { CardList, type DrawnPlacement } from "./CardList";
import { DateBadge, PlannerCard, type CardActions } from "./PlannerCard";
import { PlannerTools, type PlannerToolsHandle } from "./PlannerTools";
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

const lists: { view: PlannerView; label: string }[] = [
  { view: "active", label: "Входящие" },
  { view: "archived", label: "Архив" },
  { view: "deleted", label: "Корзина" },
];

const headings: Record<PlannerView, string> = { active: "Доска задач", archived: "Архив", deleted: "Корзина" };

/** The collection loads its next page this close to its end. */
export const pageAheadPx = 240;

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

  const { startEdgeScroll, stopEdgeScroll, clickEdge } = useEdgeScroll(boardElement);
  useSidewaysWheel(boardElement, board !== null && view === "active");
  const commit = useCallback((id: string, target: { stage: string | null; before: string | null }) => store.moveCard(id, target.stage, target.before), [store]);
  const { drag, start, cancel } = useCardDrag({ commit, disabled: blocked || dialog !== null || view !== "active", stopEdgeScroll });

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

  useReorderAnimation(drag !== null, [drag?.id, placement?.stage, placement?.before, board, cards.filtered, pendingMove]);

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
  const onOpen = useCallback((card: Task) => void store.openTask(card), [store]);
  const onPress = useCallback((event: ReactPointerEvent<HTMLElement>, card: Task) => start(event, card.id), [start]);
  const renderCard = (card: Task, index: number, pending: boolean) => {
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
        index={index}
        count={group.length}
        assignee={assignee}
        openDisabled={saving || stored}
        blocked={blocked}
        movable={!saving && !card.archived && !card.deleted && !stored}
        pending={pending}
        actions={actions}
        onOpen={onOpen}
        onPress={onPress}
      />
    );
  };

  const dragged = drag === null ? undefined : board?.tasks.find((task) => task.id === drag.id);
  const inbox = groupOf(cards.visibleGroups, null);
  const collectionMore = board !== null && view !== "active" && board.tasks.length < board.counts[view];

  return (
    <>
      <div className="entry-column planner-rail">
        <section className="entry-list">
          <header>
            <div className="mode-tabs">
              {collapsed && (
                <button type="button" className="icon-button" title="Развернуть навигацию" aria-label="Развернуть навигацию" onClick={onExpand}>
                  <PanelLeftOpen size={17} aria-hidden="true" />
                </button>
              )}
              <button type="button" onClick={onDiary}>
                Дневник
              </button>
              <h1>Планер</h1>
            </div>
            <button
              type="button"
              className="icon-button"
              title="Новая задача"
              aria-label="Новая задача"
              disabled={!creatable}
              onClick={() => store.startNewTask()}
            >
              <Plus size={17} aria-hidden="true" />
            </button>
          </header>
          <nav className="planner-filters" aria-label="Раздел Планера">
            {lists.map((list) => (
              <button key={list.view} type="button" aria-pressed={view === list.view} disabled={saving} onClick={() => store.selectView(list.view)}>
                {list.label}
              </button>
            ))}
          </nav>
          {view === "active" ? (
            <CardList className="planner-inbox" label="Входящие задачи" stage={null} visible={inbox} placement={placement} renderCard={renderCard}>
              {!filtering && board !== null && groupOf(cards.groups, null).length === 0 && (
                <p className="planner-empty">Новые задачи появятся здесь. Перенесите карточку на стадию доски.</p>
              )}
            </CardList>
          ) : (
            <div className="planner-inbox" aria-label="Входящие задачи">
              <p className="planner-empty">{view === "archived" ? "Завершённые задачи в архиве" : "Удалённые задачи можно восстановить"}</p>
            </div>
          )}
          <footer className="planner-rail-footer">
            <button type="button" onClick={onSettings}>
              <Settings size={17} aria-hidden="true" />
              Настройки
            </button>
            <button type="button" aria-label="Заблокировать" title="Заблокировать" onClick={onLock}>
              <Lock size={17} aria-hidden="true" />
            </button>
          </footer>
        </section>
      </div>
      <main className="planner-main">
        <header className="planner-heading">
          <p className="eyebrow">ПРОСТРАНСТВО ДЛЯ ДЕЛ</p>
          <h2>{headings[view]}</h2>
          {view === "active" && (
            <PlannerTools ref={tools} filters={filters} assignees={assignees.items} sidebarSlot={sidebarSlot} collapsed={collapsed} onFilters={setFilters} />
          )}
          <button type="button" onClick={onSettings}>
            Настроить стадии
          </button>
        </header>
        {view === "deleted" && (
          <p className="planner-empty">Задачи удаляются безвозвратно через 30 дней. Очистка выполняется при разблокировке приложения.</p>
        )}
        {state.error !== "" && (
          <div className="planner-error" role="alert">
            <span>{state.error}</span>
            <button type="button" onClick={() => void store.loadBoard()}>
              Обновить
            </button>
          </div>
        )}
        {saving && (
          <p className="planner-transfer-status" role="status">
            Сохраняется… Перемещение временно недоступно.
          </p>
        )}
        {board !== null && board.draftId !== null && dialog === null && (
          <div className="planner-recovery">
            <strong>Есть черновик задачи</strong>
            <p>{board.draftTitle !== null && board.draftTitle !== "" ? board.draftTitle : "Без названия"}</p>
            <p>Продолжите или удалите черновик, чтобы изменять задачи доски.</p>
            <button type="button" disabled={opening || saving} onClick={() => void store.openTask()}>
              Продолжить черновик
            </button>
            <button type="button" disabled={saving || opening} onClick={() => store.deleteDraft()}>
              Удалить черновик
            </button>
          </div>
        )}
        {view === "active" && (state.savedHidden || (filtering && board !== null && cards.filtered.length === 0)) && (
          <div className="planner-filter-note" role="status">
            <span>{state.savedHidden ? "Задача сохранена и скрыта текущим фильтром" : "По заданным условиям задач не найдено."}</span>
            <button type="button" onClick={() => setFilters(defaultPlannerFilters)}>
              Сбросить фильтры
            </button>
          </div>
        )}
        {board === null && state.error === "" && <p>Загрузка…</p>}
        {board !== null && view === "active" && (
          <div className="board-viewport">
            <div className="kanban-board" ref={boardElement}>
              {stages.length === 0 && <p className="planner-empty">Добавьте стадии в настройках. Задачи остаются во «Входящих».</p>}
              {stages.map((stage) => {
                const visible = groupOf(cards.visibleGroups, stage.id);
                return (
                  <section key={stage.id} className="kanban-column" aria-label={stage.title}>
                    <header>
                      <h3>{stage.completed ? `✓ ${stage.title}` : stage.title}</h3>
                      <span>{visible.length}</span>
                    </header>
                    <CardList className="kanban-cards" stage={stage.id} visible={visible} placement={placement} renderCard={renderCard}>
                      {visible.length === 0 && <p className="planner-empty">Перенесите задачу сюда</p>}
                    </CardList>
                  </section>
                );
              })}
            </div>
            {([-1, 1] as const).map((direction) => (
              <button
                key={direction}
                type="button"
                className={direction < 0 ? "board-edge left" : "board-edge right"}
                aria-label={direction < 0 ? "Прокрутить доску влево" : "Прокрутить доску вправо"}
                onPointerEnter={() => {
                  if (drag === null) startEdgeScroll(direction);
                }}
                onPointerLeave={stopEdgeScroll}
                onClick={() => clickEdge(direction)}
              >
                {direction < 0 ? "‹" : "›"}
              </button>
            ))}
          </div>
        )}
        {board !== null && view !== "active" && (
          <div
            key={view}
            className="planner-collection"
            onScroll={(event) => {
              const element = event.currentTarget;
              if (element.scrollHeight - element.scrollTop - element.clientHeight < pageAheadPx) void store.loadMoreCards();
            }}
          >
            {board.tasks.map((card, index) => renderCard(card, index, false))}
            {collectionMore && (
              <button type="button" className="planner-more" disabled={state.loadingMore || saving} onClick={() => void store.loadMoreCards()}>
                {state.loadingMore ? "Загрузка…" : "Показать ещё"}
              </button>
            )}
            {board.counts[view] === 0 && <p className="planner-empty">Здесь пока пусто</p>}
          </div>
        )}
      </main>
      {drag !== null && dragged !== undefined && (
        <div className="task-drag-overlay" aria-hidden="true" style={{ left: drag.x - drag.offsetX, top: drag.y - drag.offsetY, width: drag.width, height: drag.height }}>
          <strong>{dragged.title}</strong>
          <p>{dragged.excerpt}</p>
          <DateBadge card={dragged} today={state.today} completed={dragged.stageId !== null && completedStages.has(dragged.stageId)} />
        </div>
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
    </>
  );
}
