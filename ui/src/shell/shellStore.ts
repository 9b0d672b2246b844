// The page as a whole: which screen is shown, the copy of the settings, the
// messages and modals, the answers to the back end's events, the lock and
// close handshakes, activity reports and the daily backup.
//
// Three counters decide which asynchronous flow's result still counts:
// `epoch` (raised at every lock reset), `switchCounter` (entry switches) and
// `listCounter` (list reloads). A flow notes the counters it depends on when it
// starts and checks them after every awaited request; when one has moved it
// ends without touching the state and without sending its next request.
import type { Entry } from "../core/records";
import { errorText, sendRequest } from "../core/request";
import { Store } from "../core/store";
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

  private epochValue = 0;
  private switchValue = 0;
  private listValue = 0;
  private readonly settingsWriter = new SettingsWriter((value) => sendRequest("setSettings", { value }));
  private noticeTimer: ReturnType<typeof setTimeout> | undefined;
  private mounted = false;
  private started = false;

  constructor() {
    super(initialShell);
    this.diary = new DiaryStore(this);
  }

  get epoch(): number {
    return this.epochValue;
  }

  get switchCounter(): number {
    return this.switchValue;
  }

  get listCounter(): number {
    return this.listValue;
  }

  /** The newest copy of the settings: every change is merged in here at once. */
  get uiSettings(): UiSettings {
    return this.state.uiSettings;
  }

  nextSwitch(): number {
    this.switchValue += 1;
    return this.switchValue;
  }

  nextList(): number {
    this.listValue += 1;
    return this.listValue;
  }

  // ---- life of the root component ----

  mount(): void {
    this.mounted = true;
  }

  unmount(): void {
    this.mounted = false;
    this.cancelNoticeTimer();
  }

  /** Asks the back end which screen to show; runs once. */
  async start(): Promise<void> {
    if (this.started) {
      return;
    }
    this.started = true;
    const epoch = this.epoch;
    try {
      const status = await sendRequest("status");
      if (!this.mounted || this.epoch !== epoch) {
        return;
      }
      if (status?.unlocked === true) {
        await this.afterUnlock();
      } else {
        this.setScreen(status?.exists === true ? "locked" : "create");
      }
    } catch (error) {
      if (!this.mounted || this.epoch !== epoch) {
        return;
      }
      this.update({ error: errorText(error) });
      this.setScreen("locked");
    }
  }

  /** What follows every unlock, confirmed recovery key or start with an open vault. */
  async afterUnlock(): Promise<void> {
    const epoch = this.epoch;
    // The user may open or create an entry while these reads run; then theirs wins.
    const switchCounter = this.switchCounter;
    const settings = toUiSettings(await sendRequest("settings"));
    if (this.epoch !== epoch) {
      return;
    }
    this.update({ uiSettings: settings });
    if (settings.recoveryConfirmed !== true) {
      const pending = await sendRequest("pendingRecovery");
      if (this.epoch !== epoch) {
        return;
      }
      this.update({ recoveryKeyText: typeof pending === "string" ? pending : "" });
      this.setScreen("recovery");
      return;
    }
    this.setScreen("journal");
    const listCounter = this.listCounter;
    const answer = await sendRequest("list", { query: "", filter: "all", date: "", offset: 0 });
    if (this.epoch !== epoch) {
      return;
    }
    const rows = Array.isArray(answer) ? answer : [];
    // A list reloaded meanwhile (after a first save, say) is newer than this one.
    if (this.listCounter === listCounter) {
      this.diary.setList(rows);
    }
    let entry: Entry | null = null;
    if (typeof settings.lastEntry === "string" && settings.lastEntry !== "") {
      try {
        const stored = await sendRequest("get", { id: settings.lastEntry });
        if (!stored.deleted) {
          entry = stored;
        }
      } catch {
        // An entry that cannot be read is simply not reopened.
      }
      if (this.epoch !== epoch) {
        return;
      }
    }
    if (entry === null && rows.length > 0) {
      entry = await sendRequest("get", { id: rows[0].id });
      if (this.epoch !== epoch) {
        return;
      }
    }
    if (this.switchCounter === switchCounter) {
      this.diary.showEntry(entry);
    }
    sendRequest("dailyBackup").catch(() => {
      if (this.epoch === epoch) {
        this.update({ error: uiTexts.backupFail });
      }
    });
  }

  // ---- actions of the start screens and the settings ----

  /** Runs an action with `busy` set and the previous error cleared; shows its failure. */
  async runBusy(action: () => Promise<void>): Promise<void> {
    const epoch = this.epoch;
    this.update({ busy: true, error: "" });
    try {
      await action();
    } catch (error) {
      this.showError(error, epoch);
    } finally {
      this.update({ busy: false });
    }
  }

  submitCreate(password: string): Promise<void> {
    return this.runBusy(async () => {
      const epoch = this.epoch;
      const answer = await sendRequest("create", { password });
      if (this.epoch !== epoch) {
        return;
      }
      const key = answer?.recoveryKey;
      this.update({ recoveryKeyText: typeof key === "string" ? key : "" });
      this.setScreen("recovery");
    });
  }

  submitUnlock(credential: string, recovery: boolean): Promise<void> {
    return this.runBusy(async () => {
      const epoch = this.epoch;
      await sendRequest("unlock", { credential, recovery });
      if (this.epoch === epoch) {
        await this.afterUnlock();
      }
    });
  }

  submitRecoveryKey(key: string): Promise<void> {
    return this.runBusy(async () => {
      const epoch = this.epoch;
      await sendRequest("confirmRecovery", { key });
      if (this.epoch !== epoch) {
        return;
      }
      this.update({ recoveryKeyText: "" });
      await this.afterUnlock();
    });
  }

  /** `runBusy` of `action` once everything pending is saved; nothing when a lock came meanwhile. */
  private runBusyAfterFlush(action: (epoch: number) => Promise<void>): Promise<void> {
    return this.runBusy(async () => {
      const epoch = this.epoch;
      await this.flushAll();
      if (this.epoch === epoch) {
        await action(epoch);
      }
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
    return this.runBusyAfterFlush(async (epoch) => {
      await sendRequest("changePassword", { password });
      if (this.epoch === epoch) {
        this.showNotice(uiTexts.passwordChanged);
      }
    });
  }

  /** Writes a backup archive to a file the back end asks for; a cancelled dialog shows nothing. */
  makeBackup(): Promise<void> {
    return this.runBusyAfterFlush(async (epoch) => {
      if ((await sendRequest("backup")) === true && this.epoch === epoch) {
        this.showNotice(uiTexts.backupDone);
      }
    });
  }

  // ---- settings ----

  /** Merges a change into the settings copy at once and stores the whole object; nobody waits. */
  saveSettingsPatch(patch: Partial<UiSettings>): void {
    const epoch = this.epoch;
    this.patchSettings(patch).catch((error: unknown) => this.showError(error, epoch));
  }

  /** Stores new idle-lock minutes; the copy takes them only once the back end has. */
  async saveIdleLock(minutes: number): Promise<void> {
    const epoch = this.epoch;
    try {
      const stored = await this.writeSettings(
        () => ({ ...this.state.uiSettings, idleLockMinutes: minutes }),
        () => {
          if (this.epoch === epoch) {
            this.update({ uiSettings: { ...this.state.uiSettings, idleLockMinutes: minutes } });
          }
        },
      );
      if (stored && this.epoch === epoch) {
        this.showNotice(uiTexts.settingSaved);
      }
    } catch (error) {
      this.showError(error, epoch);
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
    const epoch = this.epoch;
    return this.settingsWriter.write({ compose, commit, stillWanted: () => this.epoch === epoch });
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
  async lockNow(): Promise<void> {
    const epoch = this.epoch;
    try {
      await this.flushAll();
      if (this.epoch !== epoch) {
        return;
      }
      await sendRequest("lock");
      // The back end's own "vault-locked" resets once more; that is harmless.
      this.resetToLocked();
    } catch (error) {
      this.showError(error, epoch);
    }
  }

  /** Forgets everything of the open vault and shows the unlock screen. */
  resetToLocked(): void {
    this.epochValue += 1;
    this.switchValue += 1;
    this.listValue += 1;
    this.diary.reset();
    this.cancelNoticeTimer();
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
    const epoch = this.epoch;
    this.flushAll()
      .catch(() => undefined)
      .then(() => (this.epoch === epoch ? sendRequest("lock", { automatic: payload === true }) : undefined))
      .catch(() => undefined);
  }

  /** "vault-locked". */
  onVaultLocked(): void {
    this.resetToLocked();
  }

  /** "close-request": save what is pending, then let the back end close the window. */
  async onCloseRequest(): Promise<void> {
    const epoch = this.epoch;
    try {
      await this.flushAll();
      if (this.epoch !== epoch) {
        return;
      }
      await sendRequest("close");
    } catch (error) {
      this.showError(error, epoch);
    }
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
  async periodicBackup(): Promise<void> {
    const epoch = this.epoch;
    try {
      await this.flushAll();
      if (this.epoch !== epoch) {
        return;
      }
      await sendRequest("dailyBackup");
    } catch {
      if (this.epoch === epoch) {
        this.update({ error: uiTexts.backupFail });
      }
    }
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

  showError(error: unknown, epoch: number): void {
    if (this.epoch === epoch) {
      this.update({ error: errorText(error) });
    }
  }

  clearError(): void {
    this.update({ error: "" });
  }

  showNotice(notice: string): void {
    this.cancelNoticeTimer();
    this.update({ notice });
    this.noticeTimer = setTimeout(() => {
      this.noticeTimer = undefined;
      this.update({ notice: "" });
    }, noticeMs);
  }

  clearNotice(): void {
    this.cancelNoticeTimer();
    this.update({ notice: "" });
  }

  private async switchView(show: () => void): Promise<void> {
    const epoch = this.epoch;
    try {
      await this.flushAll();
    } catch (error) {
      this.showError(error, epoch);
      return;
    }
    if (this.epoch === epoch) {
      show();
    }
  }

  private setScreen(screen: Screen): void {
    this.update({ screen });
    if (screen === "locked") {
      setLocking(false);
    }
  }

  private cancelNoticeTimer(): void {
    if (this.noticeTimer !== undefined) {
      clearTimeout(this.noticeTimer);
      this.noticeTimer = undefined;
    }
  }
}
