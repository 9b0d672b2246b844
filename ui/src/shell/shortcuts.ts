// The workspace's keyboard shortcuts: Ctrl+N a new item, Ctrl+S save all,
// Ctrl+K the search of the view shown, Escape leaves the focus mode.
import type { Turn } from "../core/store";
import { dialogOpen, focusSearchSoon } from "./pageDom";
import type { PlannerHandle, ShellState } from "./shellState";

/** What the shortcuts act on: the shell store. */
export interface ShortcutTarget {
  turn(): Turn;
  readonly planner: PlannerHandle | null;
  getSnapshot(): ShellState;
  createItem(): void;
  flushAll(): Promise<void>;
  showError(error: unknown, turn: Turn): void;
  showSearch(): void;
  setFocusMode(focusMode: boolean): void;
}

// The Latin letter of a letter key by its place on the keyboard ("KeyN" is
// "n" in every layout: in the Russian one the same key types "т"), else the
// key's own lower-case name.
export function shortcutKey(event: KeyboardEvent): string {
  const code = typeof event.code === "string" ? event.code : "";
  if (/^Key[A-Z]$/.test(code)) {
    return code.slice(3).toLowerCase();
  }
  return typeof event.key === "string" ? event.key.toLowerCase() : "";
}

export function handleWorkspaceShortcut(shell: ShortcutTarget, event: KeyboardEvent): void {
  const state = shell.getSnapshot();
  if (state.screen !== "journal") {
    return;
  }
  const modifier = event.ctrlKey || event.metaKey;
  const key = shortcutKey(event);
  if (modifier && key === "n") {
    event.preventDefault();
    shell.createItem();
  } else if (modifier && key === "s") {
    event.preventDefault();
    const turn = shell.turn();
    shell.flushAll().catch((error: unknown) => shell.showError(error, turn));
  } else if (modifier && key === "k") {
    if (event.defaultPrevented || dialogOpen()) {
      return;
    }
    event.preventDefault();
    if (state.workspaceView === "planner") {
      shell.planner?.focusSearch();
    } else {
      shell.showSearch();
      focusSearchSoon();
    }
  } else if (event.key === "Escape") {
    shell.setFocusMode(false);
  }
}
