// What the journal's views take from the page shell: the page-wide state they
// show and the actions they start. The shell store provides both; naming them
// here keeps the journal independent of the shell that contains it.
import type { Turn } from "../core/store";
import type { UiSettings } from "../settings/uiSettings";
import type { DiaryStore } from "./diaryStore";

/** The page-wide state the journal shows. */
export interface JournalShellState {
  navOpen: boolean;
  focusMode: boolean;
  uiSettings: UiSettings;
}

/** The shell's actions the journal starts. */
export interface JournalShell {
  readonly diary: DiaryStore;
  /** The present epoch's turn: stale after the next lock reset, when a flow drops its result. */
  turn(): Turn;
  runBusy(action: () => Promise<void>): Promise<void>;
  flushAll(): Promise<void>;
  lockNow(): Promise<void>;
  showPlanner(): Promise<void>;
  openModal(name: "settings" | "export"): void;
  closeModal(): void;
  setNavOpen(navOpen: boolean): void;
  setFocusMode(focusMode: boolean): void;
  saveSettingsPatch(patch: Partial<UiSettings>): void;
  showError(error: unknown, turn: Turn): void;
  showNotice(notice: string): void;
}
