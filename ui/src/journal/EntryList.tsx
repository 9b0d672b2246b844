// The scrolling list of entries. Only the rows near the visible band exist as
// elements; each stands absolutely at its fixed offset (listLayout.ts).
import { ChevronDown, Star } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { isoLocalDate } from "../core/dates";
import type { EntrySummary } from "../core/records";
import { uiTexts } from "../core/texts";
import { monthLabel, rowDateLabel } from "./labels";
import { initialViewportHeight, layoutEntryList, monthHeaderHeight, visibleSlots, type ListSlot } from "./listLayout";

export interface EntryListProps {
  rows: readonly EntrySummary[];
  currentId: string | null;
  onSelect: (id: string) => void;
  /** A full page came last: the more button is shown. */
  more: boolean;
  onMore: () => void;
  /** The text shown without rows. */
  empty: string;
  /** Filter, query and date; when it changes the list scrolls back to the top. */
  scope: string;
}

interface EntryRowProps {
  slot: ListSlot;
  current: boolean;
  today: string;
  onSelect: (id: string) => void;
}

const EntryRow = memo(function EntryRow({ slot, current, today, onSelect }: EntryRowProps) {
  const { row } = slot;
  return (
    <div style={{ position: "absolute", top: slot.top, left: 0, right: 0, height: slot.height }}>
      {slot.monthHeader && (
        <div className="month-label" style={{ height: monthHeaderHeight }}>
          {monthLabel(row.date)}
        </div>
      )}
      <button type="button" className={current ? "entry-card current" : "entry-card"} onClick={() => onSelect(row.id)}>
        {current && <span className="selected-bar" aria-hidden="true" />}
        <span className="entry-card-meta">
          <time dateTime={row.date}>{rowDateLabel(row.date, today)}</time>
          {row.favorite && <Star size={12} aria-hidden="true" />}
        </span>
        <h3>{row.title || uiTexts.untitled}</h3>
        <p>{row.excerpt || "…"}</p>
      </button>
    </div>
  );
});

export function EntryList({ rows, currentId, onSelect, more, onMore, empty, scope }: EntryListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewportHeight, setViewportHeight] = useState(initialViewportHeight);
  const layout = useMemo(() => layoutEntryList(rows, more), [rows, more]);
  const hasRows = rows.length > 0;

  useEffect(() => {
    const element = scroller.current;
    if (element === null || typeof ResizeObserver === "undefined") {
      return;
    }
    const observer = new ResizeObserver(() => setViewportHeight(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // Another filter, query or date starts at the top of its list.
  useLayoutEffect(() => {
    if (scroller.current !== null) {
      scroller.current.scrollTop = 0;
    }
    setScrollTop(0);
  }, [scope]);

  const today = isoLocalDate();
  const lastSlot = layout.slots.at(-1);
  return (
    <div className="entries-scroll" ref={scroller} onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
      {hasRows ? (
        <div style={{ position: "relative", height: layout.height }}>
          {visibleSlots(layout, scrollTop, viewportHeight).map((slot) => (
            <EntryRow key={slot.row.id} slot={slot} current={slot.row.id === currentId} today={today} onSelect={onSelect} />
          ))}
          {more && lastSlot !== undefined && (
            <button
              type="button"
              className="load-more"
              style={{ position: "absolute", top: lastSlot.top + lastSlot.height, left: 0, right: 0 }}
              onClick={onMore}
            >
              <span>{uiTexts.more}</span>
              <ChevronDown size={14} aria-hidden="true" />
            </button>
          )}
        </div>
      ) : (
        <div className="list-empty">{empty}</div>
      )}
    </div>
  );
}
