// The diary view of the journal screen: the entry column and the main area.
import { useEffect } from "react";
import { KeyboardGuide } from "../keyboard/KeyboardGuide";
import { keyboardHeightOf, keyboardWidthOf } from "../settings/uiSettings";
import type { DiaryState } from "./diaryStore";
import { EntryColumn } from "./EntryColumn";
import { JournalMain, type DiaryLinkBinding } from "./JournalMain";
import { useFragmentJump } from "./useFragmentJump";
import type { JournalShell, JournalShellState } from "./journalShell";

export interface DiaryViewProps {
  store: JournalShell;
  shell: JournalShellState;
  diary: DiaryState;
  links?: DiaryLinkBinding;
}

export function DiaryView({ store, shell, diary, links }: DiaryViewProps) {
  // The journal coming into view loads its list for the current filters.
  useEffect(() => {
    store.diary.scheduleListReload();
    return () => store.diary.cancelListReload();
  }, [store]);
  useFragmentJump(store.diary, diary.jumpTarget, diary.currentEntry?.id ?? null, links?.actions?.links);

  return (
    <>
      <EntryColumn store={store} diary={diary} collapsed={!shell.navOpen}>
        {shell.uiSettings.keyboardVisible === true && (
          <KeyboardGuide
            height={keyboardHeightOf(shell.uiSettings)}
            width={keyboardWidthOf(shell.uiSettings)}
            onHeight={(keyboardHeight) => store.saveSettingsPatch({ keyboardHeight })}
            onWidth={(keyboardWidth) => store.saveSettingsPatch({ keyboardWidth })}
            onClose={() => store.saveSettingsPatch({ keyboardVisible: false })}
          />
        )}
      </EntryColumn>
      <JournalMain store={store} shell={shell} diary={diary} links={links} />
    </>
  );
}
