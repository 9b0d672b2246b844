import { BookOpen, Lock, PanelLeftClose, Plus, Settings, Star, Trash2, type LucideIcon } from "lucide-react";
import { plannerTexts, uiTexts } from "../core/texts";
import type { ListFilter } from "../journal/entry";
import { IconButton } from "../widgets/IconButton";
import { Wordmark } from "../widgets/Wordmark";

const filters: { filter: ListFilter; icon: LucideIcon; text: string }[] = [
  { filter: "all", icon: BookOpen, text: uiTexts.all },
  { filter: "favorites", icon: Star, text: uiTexts.favorites },
  { filter: "trash", icon: Trash2, text: uiTexts.trash },
];

export interface SidebarProps {
  planner: boolean;
  listFilter: ListFilter;
  onCollapse: () => void;
  /** The new-item button cannot act now (the planner holds a draft or is busy). */
  newDisabled?: boolean;
  onNew: () => void;
  onFilter: (filter: ListFilter) => void;
  onSettings: () => void;
  onLock: () => void;
  /** Receives the element that the planner board fills. */
  slotRef: (element: HTMLDivElement | null) => void;
}

/** The navigation column of the workspace. */
export function Sidebar({ planner, listFilter, onCollapse, newDisabled = false, onNew, onFilter, onSettings, onLock, slotRef }: SidebarProps) {
  return (
    <aside className="sidebar glass">
      <div className="brand-row">
        <Wordmark />
        <IconButton title={uiTexts.collapse} onClick={onCollapse}>
          <PanelLeftClose size={17} aria-hidden="true" />
        </IconButton>
      </div>
      <p className="sidebar-caption">{uiTexts.tagline}</p>
      <button type="button" className="new-button" disabled={newDisabled} onClick={onNew}>
        <Plus size={17} aria-hidden="true" />
        <span>{planner ? plannerTexts.newTask : uiTexts.newEntry}</span>
        <kbd>Ctrl N</kbd>
      </button>
      {planner ? <div className="sidebar-slot" ref={slotRef} /> : <p className="nav-label">{uiTexts.mySpace}</p>}
      <nav hidden={planner}>
        {filters.map(({ filter, icon: Icon, text }) => {
          const selected = filter === listFilter;
          return (
            <button
              key={filter}
              type="button"
              className={selected ? "nav-item selected" : "nav-item"}
              aria-current={selected ? "true" : undefined}
              onClick={() => onFilter(filter)}
            >
              <Icon size={17} aria-hidden="true" />
              <span>{text}</span>
              {selected && <span className="nav-dot" aria-hidden="true" />}
            </button>
          );
        })}
      </nav>
      <div className="sidebar-spacer" />
      <div className="sidebar-quote">
        <span className="quote-mark" aria-hidden="true">
          «
        </span>
        <p>
          {uiTexts.sidebarNoteStart}
          <br />
          {uiTexts.sidebarNoteEnd}
        </p>
      </div>
      <div className="sidebar-bottom">
        <button type="button" className="nav-item" onClick={onSettings}>
          <Settings size={17} aria-hidden="true" />
          <span>{uiTexts.settings}</span>
        </button>
        <button type="button" className="nav-item" onClick={onLock}>
          <Lock size={17} aria-hidden="true" />
          <span>{uiTexts.lock}</span>
        </button>
        <p className="private-label">{uiTexts.private}</p>
      </div>
    </aside>
  );
}
