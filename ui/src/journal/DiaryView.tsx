// The diary view of the journal screen: the entry column and the main area.
import { useEffect, useMemo } from "react";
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

  const { keyboardVisible } = shell.uiSettings;
  const keyboardHeight = keyboardHeightOf(shell.uiSettings);
  const keyboardWidth = keyboardWidthOf(shell.uiSettings);
  // The same element while typing, so that the column is not drawn again.
  const guide = useMemo(
    () =>
      keyboardVisible === true && (
        <KeyboardGuide
          height={keyboardHeight}
          width={keyboardWidth}
          onHeight={(height) => store.saveSettingsPatch({ keyboardHeight: height })}
          onWidth={(width) => store.saveSettingsPatch({ keyboardWidth: width })}
          onClose={() => store.saveSettingsPatch({ keyboardVisible: false })}
        />
      ),
    [store, keyboardVisible, keyboardHeight, keyboardWidth],
  );

  return (
    <>
      <EntryColumn
        store={store}
        collapsed={!shell.navOpen}
        currentId={diary.currentEntry?.id ?? null}
        listFilter={diary.listFilter}
        searchQuery={diary.searchQuery}
        dateFilter={diary.dateFilter}
        listRows={diary.listRows}
        hasMore={diary.hasMore}
      >
        {guide}
      </EntryColumn>
      <JournalMain store={store} shell={shell} diary={diary} links={links} />
    </>
  );
}
