// Runs the diary's task-link controller for the page: active on the journal
// screen's diary view, for the open entry; its flush is the shell's
// `taskLinks` handle, so every `flushAll` waits for a link operation and for
// the linked task's dialog.
import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import type { TaskLinkActions } from "../editor/taskLinks/taskLink";
import type { DiaryState } from "../journal/diaryStore";
import type { DiaryLinkBinding } from "../journal/JournalMain";
import { TaskLinkController } from "../journal/taskLinkController";
import type { ShellState } from "./shellState";
import type { ShellStore } from "./shellStore";
import { TaskLinkUi } from "./TaskLinkUi";

export interface TaskLinks {
  /** Handed to the diary view: the editor's actions, its `onReady` and whether it must stay read-only. */
  binding: DiaryLinkBinding;
  /** The linked task's dialog and the task-created notice. */
  ui: ReactNode;
}

function controllerFor(store: ShellStore): TaskLinkController {
  const diary = store.diary;
  return new TaskLinkController({
    turn: () => store.turn(),
    getEntry: () => diary.getSnapshot().currentEntry,
    flushDiary: () => diary.flushDiary(),
    apply: (entry) => diary.showEntry(entry),
    refresh: () => diary.reloadEntryList(),
    error: (failure) => store.showError(failure, store.turn()),
    jump: (link) => diary.jumpToFragment(link),
  });
}

export function useTaskLinks(store: ShellStore, shell: ShellState, diary: DiaryState): TaskLinks {
  const [controller] = useState(() => controllerFor(store));
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const active = shell.screen === "journal" && shell.workspaceView === "diary";
  const entryId = diary.currentEntry?.id ?? null;

  // Another open entry starts afresh as well.
  useEffect(() => {
    controller.activate(active);
  }, [controller, active, entryId]);

  useEffect(() => {
    store.taskLinks = controller;
    return () => {
      if (store.taskLinks === controller) {
        store.taskLinks = null;
      }
    };
  }, [store, controller]);

  const actions = useMemo<TaskLinkActions>(
    () => ({ links: state.links, create: controller.create, open: controller.open }),
    [controller, state.links],
  );
  const binding = useMemo<DiaryLinkBinding>(
    () => ({ busy: state.busy, actions, ready: controller.ready }),
    [state.busy, actions, controller],
  );
  return {
    binding,
    ui: <TaskLinkUi controller={controller} state={state} active={active} entry={diary.currentEntry} />,
  };
}
