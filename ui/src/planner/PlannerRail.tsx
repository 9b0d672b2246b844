// The planner's rail: the mode tabs and the new-task button, the three lists
// (the board, the archive, the trash), the inbox's cards on the board or a
// note for the other lists, and the settings and lock buttons.
import { Lock, PanelLeftOpen, Plus, Settings } from "lucide-react";
import type { ReactNode } from "react";
import { plannerTexts, uiTexts } from "../core/texts";
import type { Task } from "../core/records";
import type { PlannerView } from "./board";
import { CardList, type DrawnPlacement } from "./CardList";

const lists: { view: PlannerView; label: string }[] = [
  { view: "active", label: plannerTexts.inbox },
  { view: "archived", label: plannerTexts.archive },
  { view: "deleted", label: uiTexts.trash },
];

export interface PlannerRailProps {
  collapsed: boolean;
  onExpand(): void;
  onDiary(): void;
  onSettings(): void;
  onLock(): void;
  newDisabled: boolean;
  onNew(): void;
  view: PlannerView;
  /** The list buttons are disabled while a change is saved. */
  saving: boolean;
  onView(view: PlannerView): void;
  /** The inbox's visible cards, its placement and whether its empty hint shows. */
  inbox: Task[];
  placement: DrawnPlacement | null;
  inboxEmpty: boolean;
  renderCard(card: Task, index: number, pending: boolean): ReactNode;
}

export function PlannerRail(props: PlannerRailProps) {
  const { collapsed, onExpand, onDiary, onSettings, onLock, newDisabled, onNew, view, saving, onView } = props;
  return (
    <div className="entry-column planner-rail">
      <section className="entry-list">
        <header>
          <div className="mode-tabs">
            {collapsed && (
              <button type="button" className="icon-button" title={plannerTexts.expand} aria-label={plannerTexts.expand} onClick={onExpand}>
                <PanelLeftOpen size={17} aria-hidden="true" />
              </button>
            )}
            <button type="button" onClick={onDiary}>
              {uiTexts.journal}
            </button>
            <h1>{plannerTexts.planner}</h1>
          </div>
          <button type="button" className="icon-button" title={plannerTexts.newTask} aria-label={plannerTexts.newTask} disabled={newDisabled} onClick={onNew}>
            <Plus size={17} aria-hidden="true" />
          </button>
        </header>
        <nav className="planner-filters" aria-label={plannerTexts.sections}>
          {lists.map((list) => (
            <button key={list.view} type="button" aria-pressed={view === list.view} disabled={saving} onClick={() => onView(list.view)}>
              {list.label}
            </button>
          ))}
        </nav>
        {view === "active" ? (
          <CardList className="planner-inbox" label={plannerTexts.inboxTasks} stage={null} visible={props.inbox} placement={props.placement} renderCard={props.renderCard}>
            {props.inboxEmpty && <p className="planner-empty">{plannerTexts.inboxEmpty}</p>}
          </CardList>
        ) : (
          <div className="planner-inbox" aria-label={plannerTexts.inboxTasks}>
            <p className="planner-empty">{view === "archived" ? plannerTexts.archiveNote : plannerTexts.trashNote}</p>
          </div>
        )}
        <footer className="planner-rail-footer">
          <button type="button" onClick={onSettings}>
            <Settings size={17} aria-hidden="true" />
            {uiTexts.settings}
          </button>
          <button type="button" aria-label={uiTexts.lock} title={uiTexts.lock} onClick={onLock}>
            <Lock size={17} aria-hidden="true" />
          </button>
        </footer>
      </section>
    </div>
  );
}
