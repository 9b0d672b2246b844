// The shape of the page's state as the shell keeps it, and the shell's timings.
import { defaultUiSettings, type UiSettings } from "../settings/uiSettings";

export type Screen = "loading" | "create" | "locked" | "recovery" | "journal";
export type WorkspaceView = "diary" | "planner";
export type ModalName = "settings" | "restore" | "export";

/** What the planner board offers the shell through its handle. */
export type { PlannerHandle } from "../planner/plannerHandle";

/** What the diary task-link controller offers the shell. */
export interface TaskLinkHandle {
  flush(): Promise<void>;
}

export interface ShellState {
  screen: Screen;
  workspaceView: WorkspaceView;
  uiSettings: UiSettings;
  openModal: ModalName | null;
  error: string;
  notice: string;
  busy: boolean;
  navOpen: boolean;
  focusMode: boolean;
  recoveryKeyText: string;
}

export const initialShell: ShellState = {
  screen: "loading",
  workspaceView: "diary",
  uiSettings: defaultUiSettings,
  openModal: null,
  error: "",
  notice: "",
  busy: false,
  navOpen: true,
  focusMode: false,
  recoveryKeyText: "",
};

/** A notice clears itself this long after it was last set. */
export const noticeMs = 6500;
/** Activity reports are at least this far apart. */
export const touchIntervalMs = 1000;
/** The periodic daily backup runs this often on the journal screen. */
export const backupIntervalMs = 60_000;

