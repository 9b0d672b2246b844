import { useCallback, useState, type CSSProperties } from "react";
import type { DiaryState } from "../journal/diaryStore";
import { DiaryView } from "../journal/DiaryView";
import type { DiaryLinkBinding } from "../journal/JournalMain";
import { PlannerBoard } from "../planner/PlannerBoard";
import { keyboardWidthOf } from "../settings/uiSettings";
import type { PlannerHandle, ShellState } from "./shellState";
import type { ShellStore } from "./shellStore";
import { Sidebar } from "./Sidebar";

export interface WorkspaceProps {
  store: ShellStore;
  shell: ShellState;
  diary: DiaryState;
  /** The diary task-link controller's part of the open entry. */
  links: DiaryLinkBinding;
}

/** The journal screen's frame: the sidebar and the diary or the planner beside it. */
export function Workspace({ store, shell, diary, links }: WorkspaceProps) {
  // The element in the sidebar that the planner board fills with its own controls.
  const [sidebarSlot, setSidebarSlot] = useState<HTMLDivElement | null>(null);
  const plannerHandle = useCallback(
    (handle: PlannerHandle | null) => {
      store.planner = handle;
    },
    [store],
  );
  const planner = shell.workspaceView === "planner";
  // The sidebar's "Новая задача" acts only when the board's own would.
  const [creatable, setCreatable] = useState(false);
  const docked = !planner && shell.uiSettings.keyboardVisible === true;
  const classes = ["workspace"];
  if (!shell.navOpen) classes.push("nav-collapsed");
  if (shell.focusMode) classes.push("focus-mode");
  if (docked) classes.push("keyboard-docked");
  const style = { "--keyboard-dock-width": `${keyboardWidthOf(shell.uiSettings)}px` } as CSSProperties;
  const expand = () => store.setNavOpen(true);

  return (
    <div className={classes.join(" ")} style={style}>
      <Sidebar
        planner={planner}
        listFilter={diary.listFilter}
        onCollapse={() => store.setNavOpen(false)}
        newDisabled={planner && !creatable}
        onNew={() => store.createItem()}
        onFilter={(filter) => store.diary.chooseFilter(filter)}
        onSettings={() => store.openModal("settings")}
        onLock={() => void store.lockNow()}
        slotRef={setSidebarSlot}
      />
      {planner ? (
        <PlannerBoard
          collapsed={!shell.navOpen}
          onExpand={expand}
          onDiary={() => void store.showDiary()}
          onSettings={() => store.openModal("settings")}
          onLock={() => void store.lockNow()}
          onSource={(link) => void store.diary.jumpToFragment(link)}
          sidebarSlot={sidebarSlot}
          handleRef={plannerHandle}
          onCreatable={setCreatable}
        />
      ) : (
        <DiaryView store={store} shell={shell} diary={diary} links={links} />
      )}
    </div>
  );
}
