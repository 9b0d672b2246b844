// The seat of the planner board on the journal screen. Until the board is
// built here it shows its frame and the way back to the diary; it registers
// no handle, so the shell's planner actions do nothing yet.
import { PanelLeftOpen } from "lucide-react";

export interface PlannerViewProps {
  collapsed: boolean;
  onExpand: () => void;
  onDiary: () => void;
}

export function PlannerPlaceholder({ collapsed, onExpand, onDiary }: PlannerViewProps) {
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
          </header>
        </section>
      </div>
      <main className="planner-main">
        <header className="planner-heading">
          <p className="eyebrow">ПРОСТРАНСТВО ДЛЯ ДЕЛ</p>
          <h2>Доска задач</h2>
        </header>
      </main>
    </>
  );
}
