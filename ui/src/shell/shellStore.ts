// The page as a whole: which screen is shown, the copy of the settings, the
// messages and modals, the answers to the back end's events, the lock and
// close handshakes, activity reports and the daily backup.
//
// The epoch decides which asynchronous flow's result still counts: it moves at
// every lock reset. A flow takes its turn when it starts and checks it after
// every awaited request; once it is stale the flow ends without touching the
// state and without sending its next request. The diary keeps its own turns
// for entry switches and list reloads.
import { errorText, sendRequest } from "../core/request";
import { afterFlush, Generation, Store, Timeout, type Turn } from "../core/store";
import { uiTexts } from "../core/texts";
import { DiaryStore, type DiaryHost } from "../journal/diaryStore";
import type { JournalShell } from "../journal/journalShell";
import type { SettingsActions } from "../settings/SettingsModal";
import { SettingsWriter } from "../settings/settingsWriter";
import { toUiSettings, type UiSettings } from "../settings/uiSettings";
import { setLocking } from "./pageDom";
import {
  initialShell,
  noticeMs,
  touchIntervalMs,
  type ModalName,
  type PlannerHandle,
  type Screen,
  type ShellState,
  type TaskLinkHandle,
} from "./shellState";
import { handleWorkspaceShortcut } from "./shortcuts";

export class ShellStore extends Store<ShellState> implements DiaryHost, JournalShell {
  readonly diary: DiaryStore;
  /** Set by the planner board while it is shown. */
  planner: PlannerHandle | null = null;
  /** Set by the diary task-link controller while it runs. */
  taskLinks: TaskLinkHandle | null = null;

  private readonly epochs = new Generation();
  private readonly settingsWriter = new SettingsWriter((value) => sendRequest("setSettings", { value }));
  private readonly noticeTimer = new Timeout();
  private mounted = false;
  private started = false;

  constructor() {
    super(initialShell);
    this.diary = new DiaryStore(this);
  }

  /** The present epoch's turn: stale after the next lock reset. */
  turn(): Turn {
    return this.epochs.current();
  }

  /** The newest copy of the settings: every change is merged in here at once. */
  get uiSettings(): UiSettings {
    return this.state.uiSettings;
  }

  // ---- life of the root component ----

  mount(): void {
    this.mounted = true;
  }

  unmount(): void {
    this.mounted = false;
    this.noticeTimer.cancel();
  }

  /** Asks the back end which screen to show; runs once. */
  async start(): Promise<void> {
    if (this.started) {
      return;
    }
    this.started = true;
    const turn = this.turn();
    try {
      const status = await sendRequest("status");
      if (!this.mounted || turn.stale()) {
        return;
      }
      if (status?.unlocked === true) {
        await this.afterUnlock();
      } else {
        this.setScreen(status?.exists === true ? "locked" : "create");
      }
    } catch (error) {
      if (!this.mounted || turn.stale()) {
        return;
      }
      this.update({ error: errorText(error) });
      this.setScreen("locked");
    }
  }

  /** What follows every unlock, confirmed recovery key or start with an open vault. */
  async afterUnlock(): Promise<void> {
    const turn = this.turn();
    const settings = toUiSettings(await sendRequest("settings"));
    if (turn.stale()) {
      return;
    }
    this.update({ uiSettings: settings });
    if (settings.recoveryConfirmed !== true) {
      const pending = await sendRequest("pendingRecovery");
      if (turn.stale()) {
        return;
      }
      this.update({ recoveryKeyText: typeof pending === "string" ? pending : "" });
      this.setScreen("recovery");
      return;
    }
    this.setScreen("journal");
    await this.diary.openJournal(settings.lastEntry);
    if (turn.stale()) {
      return;
    }
    sendRequest("dailyBackup").catch(() => {
      if (!turn.stale()) {
        this.update({ error: uiTexts.backupFail });
      }
    });
  }

  // ---- actions of the start screens and the settings ----

  /** Runs an action with `busy` set and the previous error cleared; shows its failure. */
  async runBusy(action: () => Promise<void>): Promise<void> {
    const turn = this.turn();
    this.update({ busy: true, error: "" });
    try {
      await action();
    } catch (error) {
      this.showError(error, turn);
    } finally {
      this.update({ busy: false });
    }
  }

  submitCreate(password: string): Promise<void> {
    return this.runBusy(async () => {
      const turn = this.turn();
      const answer = await sendRequest("create", { password });
      if (turn.stale()) {
        return;
      }
      const key = answer?.recoveryKey;
      this.update({ recoveryKeyText: typeof key === "string" ? key : "" });
      this.setScreen("recovery");
    });
  }

  submitUnlock(credential: string, recovery: boolean): Promise<void> {
    return this.runBusy(async () => {
      const turn = this.turn();
      await sendRequest("unlock", { credential, recovery });
      if (!turn.stale()) {
        await this.afterUnlock();
      }
    });
  }

  submitRecoveryKey(key: string): Promise<void> {
    return this.runBusy(async () => {
      const turn = this.turn();
      await sendRequest("confirmRecovery", { key });
      if (turn.stale()) {
        return;
      }
      this.update({ recoveryKeyText: "" });
      await this.afterUnlock();
    });
  }

  /** `runBusy` of `action` once everything pending is saved; nothing when a lock came meanwhile. */
  private runBusyAfterFlush(action: (turn: Turn) => Promise<void>): Promise<void> {
    return this.runBusy(() => {
      const turn = this.turn();
      return afterFlush(() => this.flushAll(), turn, () => action(turn));
    });
  }

  /** Restores a backup archive; the back end asks for the file after the secret was typed. */
  restoreBackup(credential: string, recovery: boolean): Promise<void> {
    return this.runBusyAfterFlush(async () => {
      const answer = await sendRequest("restore", { credential, recovery });
      if (answer === true) {
        // The back end has locked; whatever its event did, the notice comes last.
        this.resetToLocked();
        this.showNotice(uiTexts.restoreDone);
      }
    });
  }

  /** What the settings modal asks of the shell. */
  readonly settingsActions: SettingsActions = {
    close: () => this.closeModal(),
    setOpaque: (opaque) => this.saveSettingsPatch({ opaque }),
    saveIdleLock: (minutes) => this.saveIdleLock(minutes),
    changePassword: (password) => void this.changePassword(password),
    makeBackup: () => void this.makeBackup(),
    openRestore: () => this.openModal("restore"),
  };

  /** Sets a new password once everything pending is saved. */
  changePassword(password: string): Promise<void> {
    return this.runBusyAfterFlush(async (turn) => {
      await sendRequest("changePassword", { password });
      if (!turn.stale()) {
        this.showNotice(uiTexts.passwordChanged);
      }
    });
  }

  /** Writes a backup archive to a file the back end asks for; a cancelled dialog shows nothing. */
  makeBackup(): Promise<void> {
    return this.runBusyAfterFlush(async (turn) => {
      if ((await sendRequest("backup")) === true && !turn.stale()) {
        this.showNotice(uiTexts.backupDone);
      }
    });
  }

  // ---- settings ----

  /** Merges a change into the settings copy at once and stores the whole object; nobody waits. */
  saveSettingsPatch(patch: Partial<UiSettings>): void {
    const turn = this.turn();
    this.patchSettings(patch).catch((error: unknown) => this.showError(error, turn));
  }

  /** Stores new idle-lock minutes; the copy takes them only once the back end has. */
  async saveIdleLock(minutes: number): Promise<void> {
    const turn = this.turn();
    try {
      const stored = await this.writeSettings(
        () => ({ ...this.state.uiSettings, idleLockMinutes: minutes }),
        () => {
          if (!turn.stale()) {
            this.update({ uiSettings: { ...this.state.uiSettings, idleLockMinutes: minutes } });
          }
        },
      );
      if (stored && !turn.stale()) {
        this.showNotice(uiTexts.settingSaved);
      }
    } catch (error) {
      this.showError(error, turn);
    }
  }

  /** The same for a caller that waits: rejects with the failure and shows nothing itself. */
  async patchSettings(patch: Partial<UiSettings>): Promise<void> {
    this.update({ uiSettings: { ...this.state.uiSettings, ...patch } });
    await this.writeSettings();
  }

  /**
   * Stores the settings object. All writes go one after another, each composing
   * its object (by default the newest copy) when its turn comes; a write whose
   * turn comes after a lock reset is dropped unsent (resolves false).
   */
  writeSettings(
    compose: () => UiSettings = () => this.state.uiSettings,
    commit?: (value: UiSettings) => void,
  ): Promise<boolean> {
    const turn = this.turn();
    return this.settingsWriter.write({ compose, commit, stillWanted: () => !turn.stale() });
  }

  // ---- leaving the entry or the vault ----

  /** Saves everything pending: the task-link controller first, then the diary. */
  async flushAll(): Promise<void> {
    await this.taskLinks?.flush();
    await this.diary.flushDiary();
  }

  plannerFlush(): (() => Promise<void>) | null {
    const planner = this.planner;
    if (this.state.workspaceView !== "planner" || planner === null) {
      return null;
    }
    return () => planner.flush();
  }

  /** The manual lock. */
  lockNow(): Promise<void> {
    return this.flushThenSend(async () => {
      await sendRequest("lock");
      // The back end's own "vault-locked" resets once more; that is harmless.
      this.resetToLocked();
    });
  }

  /** Forgets everything of the open vault and shows the unlock screen. */
  resetToLocked(): void {
    this.epochs.advance();
    this.diary.reset();
    this.noticeTimer.cancel();
    this.update({
      openModal: null,
      recoveryKeyText: "",
      error: "",
      notice: "",
      workspaceView: "diary",
    });
    this.setScreen("locked");
  }

  // ---- the back end's events ----

  /** "vault-lock-request": hide at once, save what is pending, then ask for the lock. */
  onVaultLockRequest(payload: unknown): void {
    setLocking(true);
    const turn = this.turn();
    this.flushAll()
      .catch(() => undefined)
      .then(() => (turn.stale() ? undefined : sendRequest("lock", { automatic: payload === true })))
      .catch(() => undefined);
  }

  /** "vault-locked". */
  onVaultLocked(): void {
    this.resetToLocked();
  }

  /** "close-request": save what is pending, then let the back end close the window. */
  onCloseRequest(): Promise<void> {
    return this.flushThenSend(async () => {
      await sendRequest("close");
    });
  }

  // ---- the journal screen ----

  /** A handler for input events that sends `touch` at most once a second. */
  createActivityReporter(): () => void {
    let last = Number.NEGATIVE_INFINITY;
    return () => {
      const now = performance.now();
      if (now - last > touchIntervalMs) {
        last = now;
        sendRequest("touch").catch(() => undefined);
      }
    };
  }

  /** The periodic daily backup, after saving what is pending. */
  periodicBackup(): Promise<void> {
    return this.flushThenSend(
      async () => {
        await sendRequest("dailyBackup");
      },
      () => this.update({ error: uiTexts.backupFail }),
    );
  }

  /** The new-item button and Ctrl+N: a task in the planner, an entry in the diary. */
  createItem(): void {
    if (this.state.workspaceView === "planner") {
      this.planner?.create();
    } else {
      void this.diary.createEntry();
    }
  }

  showPlanner(): Promise<void> {
    return this.switchView(() => this.update({ focusMode: false, workspaceView: "planner" }));
  }

  showDiary(): Promise<void> {
    return this.switchView(() => this.update({ workspaceView: "diary" }));
  }

  /** Shows the diary at once: a jump to a diary fragment has saved what it needed itself. */
  showDiaryView(): void {
    this.update({ workspaceView: "diary" });
  }

  /** The workspace's shortcuts; the listener is installed only on the journal screen. */
  handleShortcut(event: KeyboardEvent): void {
    handleWorkspaceShortcut(this, event);
  }

  // ---- small state changes ----

  /** Shows the diary's list and search: leaves the focus mode, opens the navigation. */
  showSearch(): void {
    this.update({ focusMode: false, navOpen: true });
  }

  openModal(openModal: ModalName): void {
    this.update({ openModal });
  }

  closeModal(): void {
    this.update({ openModal: null });
  }

  setNavOpen(navOpen: boolean): void {
    this.update({ navOpen });
  }

  setFocusMode(focusMode: boolean): void {
    if (this.state.focusMode !== focusMode) {
      this.update({ focusMode });
    }
  }

  /** Shows a failure as the page's error, unless the vault was locked since `turn` was taken. */
  showError(error: unknown, turn: Turn): void {
    if (!turn.stale()) {
      this.update({ error: errorText(error) });
    }
  }

  clearError(): void {
    this.update({ error: "" });
  }

  showNotice(notice: string): void {
    this.update({ notice });
    this.noticeTimer.start(noticeMs, () => this.update({ notice: "" }));
  }

  clearNotice(): void {
    this.noticeTimer.cancel();
    this.update({ notice: "" });
  }

  private switchView(show: () => void): Promise<void> {
    return this.flushThenSend(show);
  }

  /**
   * Saves everything pending, then runs `send` unless a lock came meanwhile.
   * A failure of either is shown as the page's error, or handed to `failed`,
   * unless a lock came since.
   */
  private async flushThenSend(
    send: () => Promise<void> | void,
    failed: (error: unknown) => void = (error) => this.update({ error: errorText(error) }),
  ): Promise<void> {
    const turn = this.turn();
    try {
      await afterFlush(() => this.flushAll(), turn, send);
    } catch (error) {
      if (!turn.stale()) {
        failed(error);
      }
    }
  }

  private setScreen(screen: Screen): void {
    this.update({ screen });
    if (screen === "locked") {
      setLocking(false);
    }
  }
}
