// The seat of the diary view (entry column and main area) on the journal
// screen. Until the journal view is built here it offers what the frame needs:
// the way to the planner, a new entry, and the empty canvas.
import { ArrowRight, Feather, PanelLeftOpen, Plus } from "lucide-react";
import { uiTexts } from "../core/texts";
import { IconButton } from "../shell/IconButton";

export interface DiaryViewProps {
  collapsed: boolean;
  onExpand: () => void;
  onPlanner: () => void;
  onNewEntry: () => void;
}

export function DiaryPlaceholder({ collapsed, onExpand, onPlanner, onNewEntry }: DiaryViewProps) {
  return (
    <>
      <div className="entry-column">
        <section className="entry-list">
          <header>
            {collapsed && (
              <IconButton title={uiTexts.expand} onClick={onExpand}>
                <PanelLeftOpen size={17} aria-hidden="true" />
              </IconButton>
            )}
            <div className="mode-tabs">
              <h1>{uiTexts.journal}</h1>
              <button type="button" onClick={onPlanner}>
                Планер
              </button>
            </div>
            <IconButton title={uiTexts.newEntry} onClick={onNewEntry}>
              <Plus size={19} aria-hidden="true" />
            </IconButton>
          </header>
        </section>
      </div>
      <main className="journal-main">
        <div className="empty-canvas">
          <div className="empty-mark" aria-hidden="true">
            <Feather size={36} strokeWidth={1} />
          </div>
          <p className="eyebrow">ВАШЕ ЛИЧНОЕ ПРОСТРАНСТВО</p>
          <h2>{uiTexts.emptyTitle}</h2>
          <p>{uiTexts.emptyBody}</p>
          <button type="button" className="primary" onClick={onNewEntry}>
            <span>{uiTexts.newEntry}</span>
            <ArrowRight size={16} aria-hidden="true" />
          </button>
        </div>
      </main>
    </>
  );
}
