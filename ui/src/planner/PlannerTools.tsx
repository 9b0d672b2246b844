// The active list's title search and assignee filter. The assignee filter
// moves into the navigation sidebar when there is room for it there.
import { Search, X } from "lucide-react";
import { forwardRef, useEffect, useRef, useState, useImperativeHandle } from "react";
import { createPortal } from "react-dom";
import type { Assignee } from "../core/records";
import type { PlannerFilters } from "./board";
import { plannerTexts, taskTexts } from "../core/texts";

export const narrowQuery = "(max-width: 900px)";

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => typeof window.matchMedia === "function" && window.matchMedia(narrowQuery).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(narrowQuery);
    const onChange = () => setNarrow(query.matches);
    onChange();
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
  return narrow;
}

export interface PlannerToolsProps {
  filters: PlannerFilters;
  assignees: Assignee[];
  sidebarSlot: HTMLElement | null;
  collapsed: boolean;
  onFilters(filters: PlannerFilters): void;
}

export interface PlannerToolsHandle {
  focusSearch(): void;
}

export const PlannerTools = forwardRef<PlannerToolsHandle, PlannerToolsProps>(function PlannerTools(
  { filters, assignees, sidebarSlot, collapsed, onFilters },
  ref,
) {
  const search = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => ({ focusSearch: () => search.current?.focus() }), []);
  const narrow = useNarrow();
  const clear = () => {
    onFilters({ ...filters, query: "" });
    search.current?.focus();
  };
  const shown = assignees.filter((assignee) => !assignee.archived);
  const chosen = assignees.find((assignee) => assignee.id === filters.assigneeId);
  const title = filters.assigneeId === "none" ? taskTexts.noAssignee : (chosen?.name ?? plannerTexts.notChosen);
  const person = (
    <label className="planner-person">
      <span className="nav-label">{plannerTexts.assigneeFilter}</span>
      <select
        aria-label={taskTexts.assigneeLabel}
        title={title}
        value={filters.assigneeId ?? ""}
        onChange={(event) => onFilters({ ...filters, assigneeId: event.target.value === "" ? null : event.target.value })}
      >
        <option value="">{plannerTexts.notChosen}</option>
        <option value="none">{taskTexts.noAssignee}</option>
        {shown.map((assignee) => (
          <option key={assignee.id} value={assignee.id}>
            {assignee.name}
          </option>
        ))}
      </select>
    </label>
  );
  const inSidebar = sidebarSlot !== null && !collapsed && !narrow;
  return (
    <div className="planner-tools">
      <div className="search-box planner-search">
        <Search size={15} aria-hidden="true" />
        <input
          ref={search}
          aria-label={plannerTexts.searchTasks}
          placeholder={plannerTexts.searchPlaceholder}
          autoComplete="off"
          spellCheck={false}
          value={filters.query}
          onChange={(event) => onFilters({ ...filters, query: event.target.value })}
          onKeyDown={(event) => {
            if (event.key === "Escape" && !event.nativeEvent.isComposing) {
              event.preventDefault();
              event.stopPropagation();
              event.nativeEvent.stopPropagation();
              clear();
            }
          }}
        />
        {filters.query !== "" && (
          <button type="button" aria-label={plannerTexts.clearSearch} title={plannerTexts.clearSearch} onClick={clear}>
            <X size={14} aria-hidden="true" />
          </button>
        )}
      </div>
      {inSidebar ? createPortal(person, sidebarSlot) : person}
    </div>
  );
});
