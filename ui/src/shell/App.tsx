import { useEffect, useState, useSyncExternalStore } from "react";
import { inApp, listen, type Unlisten } from "../core/bridge";
import { uiTexts } from "../core/texts";
import { ExportModal } from "../journal/ExportModal";
import { StartScreen } from "../screens/StartScreen";
import { RestoreModal } from "../settings/RestoreModal";
import { SettingsModal } from "../settings/SettingsModal";
import { backupIntervalMs } from "./shellState";
import { ShellStore } from "./shellStore";
import { ErrorToast, NoticeToast } from "./Messages";
import { Wordmark } from "../widgets/Wordmark";
import { useTaskLinks } from "./useTaskLinks";
import { Workspace } from "./Workspace";

/** Listens to the back end's three events for the life of the page. */
function useBackendEvents(store: ShellStore): void {
  useEffect(() => {
    if (!inApp) {
      return;
    }
    // A subscription the shell refuses leaves nothing to remove.
    const subscriptions: Promise<Unlisten | null>[] = [
      listen("vault-lock-request", (event) => store.onVaultLockRequest(event.payload)),
      listen("vault-locked", () => store.onVaultLocked()),
      listen("close-request", () => void store.onCloseRequest()),
    ].map((subscription) => subscription.catch(() => null));
    return () => {
      for (const subscription of subscriptions) {
        void subscription.then((unlisten) => unlisten?.());
      }
    };
  }, [store]);
}

/** On the journal screen: activity reports, the periodic backup and the shortcuts. */
function useJournalScreen(store: ShellStore, active: boolean): void {
  useEffect(() => {
    if (!active) {
      return;
    }
    const report = store.createActivityReporter();
    const shortcut = (event: KeyboardEvent) => store.handleShortcut(event);
    window.addEventListener("pointerdown", report);
    window.addEventListener("keydown", report);
    window.addEventListener("wheel", report, { passive: true });
    window.addEventListener("keydown", shortcut);
    const backups = window.setInterval(() => void store.periodicBackup(), backupIntervalMs);
    return () => {
      window.removeEventListener("pointerdown", report);
      window.removeEventListener("keydown", report);
      window.removeEventListener("wheel", report);
      window.removeEventListener("keydown", shortcut);
      window.clearInterval(backups);
    };
  }, [store, active]);
}

/** The root of the page inside the application. */
export function App() {
  const [store] = useState(() => new ShellStore());
  const shell = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const diary = useSyncExternalStore(store.diary.subscribe, store.diary.getSnapshot);

  useEffect(() => {
    store.mount();
    void store.start();
    return () => store.unmount();
  }, [store]);
  useBackendEvents(store);
  useJournalScreen(store, shell.screen === "journal");
  const taskLinks = useTaskLinks(store, shell, diary);

  let screen;
  switch (shell.screen) {
    case "loading":
      screen = (
        <div className="loading">
          <Wordmark />
          <p>{uiTexts.loading}</p>
        </div>
      );
      break;
    case "journal":
      screen = <Workspace store={store} shell={shell} diary={diary} links={taskLinks.binding} />;
      break;
    default:
      screen = (
        <StartScreen
          screen={shell.screen}
          busy={shell.busy}
          error={shell.error}
          recoveryKeyText={shell.recoveryKeyText}
          onCreate={(password) => void store.submitCreate(password)}
          onUnlock={(secret, recovery) => void store.submitUnlock(secret, recovery)}
          onConfirmRecovery={(key) => void store.submitRecoveryKey(key)}
          onRestore={() => store.openModal("restore")}
        />
      );
  }

  return (
    <div className={shell.uiSettings.opaque === true ? "app opaque" : "app"}>
      {screen}
      {shell.screen === "journal" && shell.error !== "" && (
        <ErrorToast text={shell.error} onClose={() => store.clearError()} />
      )}
      {taskLinks.ui}
      {shell.notice !== "" && <NoticeToast text={shell.notice} onClose={() => store.clearNotice()} />}
      {shell.openModal === "settings" && (
        <SettingsModal actions={store.settingsActions} uiSettings={shell.uiSettings} busy={shell.busy} />
      )}
      {shell.openModal === "restore" && (
        <RestoreModal
          busy={shell.busy}
          error={shell.error}
          onSubmit={(credential, recovery) => void store.restoreBackup(credential, recovery)}
          onClose={() => store.closeModal()}
        />
      )}
      {shell.openModal === "export" && <ExportModal store={store} busy={shell.busy} />}
    </div>
  );
}
