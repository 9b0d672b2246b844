// The main area of the diary: the open entry with its date, title and text,
// or the empty canvas, between the top bar and the footer.
import type { Editor } from "@tiptap/core";
import {
  ArrowRight,
  ArrowUpRight,
  BookOpen,
  ChevronRight,
  Ellipsis,
  Feather,
  Keyboard,
  Lock,
  Maximize2,
  Minimize2,
  Star,
  Trash2,
} from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef } from "react";
import { shortDateLabel } from "../core/dates";
import { countOf, wordForms } from "../core/plural";
import type { DocNode, Entry } from "../core/records";
import { journalTexts, uiTexts } from "../core/texts";
import { JournalEditor, type JournalEditorProps } from "../editor/JournalEditor";
import type { PdfSource } from "../editor/pdfSource";
import type { TaskLinkActions } from "../editor/taskLinks/taskLink";
import { IconButton } from "../widgets/IconButton";
import type { DiaryState } from "./diaryStore";
import { weekdayLabel } from "./labels";
import { SaveIndicator } from "./SaveIndicator";
import type { JournalShell, JournalShellState } from "./journalShell";
import { useWordCount } from "./useWordCount";

/** What the diary's task-link controller lends the open entry's editor. */
export interface DiaryLinkBinding {
  /** A link operation runs: the entry is not editable meanwhile. */
  busy: boolean;
  actions?: TaskLinkActions;
  ready?: (editor: Editor) => void;
}

export interface JournalMainProps {
  store: JournalShell;
  shell: JournalShellState;
  diary: DiaryState;
  links?: DiaryLinkBinding;
}

/** The empty canvas's texts for the current filters. */
function emptyCanvasTexts({ searchQuery, dateFilter, listFilter }: DiaryState): [string, string] {
  if (searchQuery !== "" || dateFilter !== "") return [uiTexts.emptySearch, uiTexts.emptySearchBody];
  if (listFilter === "trash") return [uiTexts.emptyTrash, uiTexts.emptyTrashBody];
  if (listFilter === "favorites") return [uiTexts.emptyFavorites, uiTexts.emptyFavoritesBody];
  return [uiTexts.emptyTitle, uiTexts.emptyBody];
}

function EmptyCanvas({ diary, onNewEntry }: { diary: DiaryState; onNewEntry: () => void }) {
  const [title, body] = emptyCanvasTexts(diary);
  const offerNew = diary.listFilter === "all" && diary.searchQuery === "" && diary.dateFilter === "";
  return (
    <div className="empty-canvas">
      <div className="empty-mark" aria-hidden="true">
        <Feather size={36} strokeWidth={1} />
      </div>
      <p className="eyebrow">{journalTexts.personalSpace}</p>
      <h2>{title}</h2>
      <p>{body}</p>
      {offerNew && (
        <button type="button" className="primary" onClick={onNewEntry}>
          <span>{uiTexts.newEntry}</span>
          <ArrowRight size={16} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}

/**
 * The editor takes its document once, at creation (a new entry gets a new
 * instance by its key): an edit's new document in the entry drawn again must
 * not draw the editor and its toolbar again on every key.
 */
const EntryEditor = memo(JournalEditor, (before: JournalEditorProps, after: JournalEditorProps) =>
  (Object.keys(after) as (keyof JournalEditorProps)[]).every((key) => key === "document" || before[key] === after[key]) &&
  Object.keys(before).length === Object.keys(after).length,
);

interface EntryDocumentProps {
  store: JournalShell;
  entry: Entry;
  editable: boolean;
  links?: DiaryLinkBinding;
}

function EntryDocument({ store, entry, editable, links }: EntryDocumentProps) {
  const journal = store.diary;
  const onChange = useCallback((document: DocNode) => journal.updateEntry({ document }), [journal]);
  const onError = useCallback((text: string) => store.showError(text, store.turn()), [store]);
  const onImport = useCallback((running: Promise<void>) => journal.trackImport(running), [journal]);
  const pdf = useMemo<PdfSource>(() => ({ name: () => journal.pdfName(), capture: () => journal.capturePdf() }), [journal]);
  const title = useRef<HTMLInputElement>(null);
  const editor = useRef<Editor | null>(null);
  const linksReady = links?.ready;
  const onReady = useCallback(
    (ready: Editor) => {
      editor.current = ready;
      linksReady?.(ready);
    },
    [linksReady],
  );
  // A new entry starts in its title.
  const isNew = entry.revision === 0;
  useEffect(() => {
    if (isNew && editable) {
      title.current?.focus();
    }
  }, [entry.id]);

  return (
    <div className="document-scroll">
      <article className="document">
        <div className="document-date">
          <span className="date-dot" aria-hidden="true" />
          <input
            type="date"
            aria-label={journalTexts.entryDate}
            value={entry.date}
            disabled={!editable}
            onChange={(event) => {
              // A cleared field changes nothing: the entry keeps its date.
              if (event.target.value !== "") {
                journal.updateEntry({ date: event.target.value });
              }
            }}
          />
          <span className="weekday">{weekdayLabel(entry.date)}</span>
        </div>
        <input
          ref={title}
          className="title-input"
          spellCheck={false}
          aria-label={journalTexts.entryTitle}
          placeholder={uiTexts.titlePlaceholder}
          maxLength={300}
          value={entry.title}
          disabled={!editable}
          onChange={(event) => journal.updateEntry({ title: event.target.value })}
          onKeyDown={(event) => {
            // Enter goes on to the text.
            if (event.key === "Enter" && !event.nativeEvent.isComposing) {
              event.preventDefault();
              editor.current?.commands.focus("start");
            }
          }}
        />
        {entry.deleted && (
          <div className="trash-banner">
            <span>{uiTexts.trashBanner}</span>
            <button type="button" onClick={() => void journal.toggleEntryFlag("deleted", false)}>
              {uiTexts.restoreEntry}
            </button>
          </div>
        )}
        <EntryEditor
          key={entry.id}
          document={entry.document}
          editable={editable}
          onChange={onChange}
          onError={onError}
          onImport={onImport}
          timestampMenu
          diaryLinks={links?.actions}
          protectTaskLinks
          onReady={onReady}
          pdf={pdf}
        />
        <div className="document-end" aria-hidden="true">
          <Feather size={14} />
        </div>
      </article>
    </div>
  );
}

export function JournalMain({ store, shell, diary, links }: JournalMainProps) {
  const journal = store.diary;
  const entry = diary.currentEntry;
  const keyboardVisible = shell.uiSettings.keyboardVisible === true;
  const words = useWordCount(entry?.id ?? null, entry?.document ?? null);
  const editable = entry !== null && !entry.deleted && !diary.trashing && links?.busy !== true;
  const flush = () => {
    const turn = store.turn();
    store.flushAll().catch((error: unknown) => store.showError(error, turn));
  };

  return (
    <main className="journal-main">
      <header className="journal-top">
        <div className="breadcrumb">
          {shell.focusMode && (
            <IconButton title={uiTexts.exitFocus} onClick={() => store.setFocusMode(false)}>
              <Minimize2 size={16} aria-hidden="true" />
            </IconButton>
          )}
          <BookOpen size={15} aria-hidden="true" />
          <span>{uiTexts.journal}</span>
          <ChevronRight className="breadcrumb-separator" size={14} aria-hidden="true" />
          <span className="breadcrumb-date">{entry !== null ? shortDateLabel(entry.date) : uiTexts.tagline}</span>
        </div>
        <div className="journal-actions">
          {entry !== null && (
            <>
              <SaveIndicator status={diary.saveStatus} onClick={flush} />
              <span className="action-divider" aria-hidden="true" />
              <IconButton
                title={entry.favorite ? journalTexts.unfavorite : uiTexts.favorites}
                active={entry.favorite}
                onClick={() => void journal.toggleEntryFlag("favorite", !entry.favorite)}
              >
                <Star size={17} fill={entry.favorite ? "currentColor" : "none"} aria-hidden="true" />
              </IconButton>
            </>
          )}
          <button
            type="button"
            className={keyboardVisible ? "icon-button active" : "icon-button"}
            title={uiTexts.keyboardGuide}
            aria-label={uiTexts.keyboardGuide}
            aria-expanded={keyboardVisible}
            aria-controls="keyboard-guide"
            // The editor keeps the focus.
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => store.saveSettingsPatch({ keyboardVisible: !keyboardVisible })}
          >
            <Keyboard size={18} aria-hidden="true" />
          </button>
          <IconButton
            title={shell.focusMode ? uiTexts.exitFocus : uiTexts.focus}
            onClick={() => store.setFocusMode(!shell.focusMode)}
          >
            {shell.focusMode ? <Minimize2 size={17} aria-hidden="true" /> : <Maximize2 size={17} aria-hidden="true" />}
          </IconButton>
        </div>
      </header>
      {entry !== null ? (
        <EntryDocument store={store} entry={entry} editable={editable} links={links} />
      ) : (
        <EmptyCanvas diary={diary} onNewEntry={() => void journal.createEntry()} />
      )}
      <footer className="journal-footer">
        <Lock size={12} aria-hidden="true" />
        <span className="footer-private">{uiTexts.private}</span>
        {entry !== null && (
          <>
            <span>{countOf(words, wordForms)}</span>
            {entry.revision > 0 && (
              <IconButton title={uiTexts.export} onClick={() => store.openModal("export")}>
                <ArrowUpRight size={15} aria-hidden="true" />
              </IconButton>
            )}
            {entry.revision > 0 && !entry.deleted && (
              <IconButton title={uiTexts.delete} onClick={() => void journal.toggleEntryFlag("deleted", true)}>
                <Trash2 size={15} aria-hidden="true" />
              </IconButton>
            )}
          </>
        )}
        <IconButton title={uiTexts.settings} onClick={() => store.openModal("settings")}>
          <Ellipsis size={17} aria-hidden="true" />
        </IconButton>
      </footer>
    </main>
  );
}
