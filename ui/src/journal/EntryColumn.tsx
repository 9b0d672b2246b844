// The entry column: the way to the planner, the filters, the search and the
// list of entries.
import { CalendarDays, Lock, PanelLeftOpen, Plus, Search, Shield, X } from "lucide-react";
import { memo, useCallback, type ReactNode } from "react";
import { shortDateLabel } from "../core/dates";
import { journalTexts, plannerTexts, uiTexts } from "../core/texts";
import { IconButton } from "../widgets/IconButton";
import type { DiaryState } from "./diaryStore";
import type { ListFilter } from "./entry";
import { EntryList } from "./EntryList";
import type { JournalShell } from "./journalShell";

const filterNames: Record<ListFilter, string> = {
  all: uiTexts.all,
  favorites: uiTexts.favorites,
  trash: uiTexts.trash,
};

/** What the list says when it is empty. */
function emptyListText({ searchQuery, listFilter }: EntryColumnProps): string {
  if (searchQuery !== "") return uiTexts.emptySearch;
  if (listFilter === "trash") return uiTexts.emptyTrash;
  if (listFilter === "favorites") return uiTexts.emptyFavorites;
  return journalTexts.noEntries;
}

/** The parts of the journal's state that the column shows: not the open entry's edits. */
type ListState = Pick<DiaryState, "listFilter" | "searchQuery" | "dateFilter" | "listRows" | "hasMore">;

export interface EntryColumnProps extends ListState {
  store: JournalShell;
  /** The open entry's id, or null. */
  currentId: string | null;
  collapsed: boolean;
  /** Shown under the list (the keyboard guide). */
  children?: ReactNode;
}

/** Drawn again only when what it shows changes, not for every key typed in the open entry. */
export const EntryColumn = memo(function EntryColumn(props: EntryColumnProps) {
  const { store, collapsed, children, currentId, listFilter, searchQuery, dateFilter, listRows, hasMore } = props;
  const journal = store.diary;
  const openEntry = useCallback((id: string) => void journal.openEntry(id), [journal]);
  const loadMore = useCallback(() => void store.runBusy(() => journal.loadMoreEntries()), [store, journal]);

  return (
    <div className="entry-column">
      <section className="entry-list">
        <header>
          {collapsed && (
            <IconButton title={uiTexts.expand} onClick={() => store.setNavOpen(true)}>
              <PanelLeftOpen size={17} aria-hidden="true" />
            </IconButton>
          )}
          <div className="mode-tabs">
            <h1>{uiTexts.journal}</h1>
            <button type="button" onClick={() => void store.showPlanner()}>
              {plannerTexts.planner}
            </button>
          </div>
          <IconButton title={uiTexts.newEntry} onClick={() => void journal.createEntry()}>
            <Plus size={19} aria-hidden="true" />
          </IconButton>
        </header>
        <div className="compact-nav">
          <select
            aria-label={journalTexts.section}
            value={listFilter}
            onChange={(event) => journal.chooseFilter(event.target.value as ListFilter)}
          >
            {(Object.keys(filterNames) as ListFilter[]).map((filter) => (
              <option key={filter} value={filter}>
                {filterNames[filter]}
              </option>
            ))}
          </select>
          <IconButton title={uiTexts.lock} onClick={() => void store.lockNow()}>
            <Lock size={15} aria-hidden="true" />
          </IconButton>
        </div>
        <div className="search-box">
          <Search size={16} aria-hidden="true" />
          <input
            id="search"
            type="search"
            value={searchQuery}
            placeholder={uiTexts.search}
            aria-label={uiTexts.search}
            onChange={(event) => journal.setQuery(event.target.value)}
          />
          <kbd>Ctrl K</kbd>
        </div>
        <div className="list-filter">
          <span>{dateFilter !== "" ? shortDateLabel(dateFilter) : filterNames[listFilter]}</span>
          <label className="calendar-button" title={uiTexts.calendar}>
            <CalendarDays size={16} aria-hidden="true" />
            <input
              type="date"
              value={dateFilter}
              aria-label={uiTexts.calendar}
              onChange={(event) => journal.setDateFilter(event.target.value)}
            />
          </label>
          {dateFilter !== "" && (
            <IconButton title={uiTexts.clearDate} onClick={() => journal.setDateFilter("")}>
              <X size={13} aria-hidden="true" />
            </IconButton>
          )}
        </div>
        <EntryList
          rows={listRows}
          currentId={currentId}
          onSelect={openEntry}
          more={hasMore}
          onMore={loadMore}
          empty={emptyListText(props)}
          scope={[listFilter, searchQuery, dateFilter].join("/")}
        />
        <footer className="list-footer">
          <Shield size={13} aria-hidden="true" />
          <span>{uiTexts.encrypted}</span>
          <span>
            {listRows.length}
            {hasMore ? "+" : ""}
          </span>
        </footer>
      </section>
      {children}
    </div>
  );
});
