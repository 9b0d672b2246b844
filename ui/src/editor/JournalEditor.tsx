// The rich-text editor of the diary and of the task dialog: the document
// comes in once at creation and goes out as JSON after every change.
import { Editor } from "@tiptap/core";
import { EditorContent } from "@tiptap/react";
import type { EditorView } from "@tiptap/pm/view";
import { useEffect, useRef, useState } from "react";
import { inApp } from "../core/bridge";
import type { DocNode } from "../core/records";
import { errorText } from "../core/request";
import { uiTexts } from "../core/texts";
import { readClipboardImages, importTexts, maxPastedImages } from "./attachments/imageImport";
import { addFileFromDialog, importImages } from "./attachments/insertAttachments";
import { EditorToolbar } from "./EditorToolbar";
import { journalExtensions } from "./extensions";
import { openExternalLink } from "./links";
import type { PdfSource } from "./pdfSource";
import { TableTools } from "./TableTools";
import type { TaskLinkActions } from "./taskLink";
import { UnlinkConfirmDialog, type PendingUnlink } from "./UnlinkConfirmDialog";
import { useEditable } from "./useEditable";
import { useSelectionTaskMenu } from "./useSelectionTaskMenu";
import { useTimestampMenu } from "./useTimestampMenu";

export interface JournalEditorProps {
  /** The content at creation; later changes of the prop are not applied. */
  document: DocNode;
  editable: boolean;
  onChange: (document: DocNode) => void;
  onError: (text: string) => void;
  onImport?: (running: Promise<void>) => void;
  placeholder?: string;
  pdf?: PdfSource;
  timestampMenu?: boolean;
  /** The diary's task links: draws their icons and offers the selection's task item in the context menu. */
  diaryLinks?: TaskLinkActions;
  /** Diary text: an edit that would remove a linked fragment asks first. */
  protectTaskLinks?: boolean;
  onReady?: (editor: Editor) => void;
}

/** The block menu while open; `slash` when a typed "/" opened it. */
export interface BlockMenuState {
  slash: boolean;
}

/** How long a Ctrl+V waits for the paste event before it asks for copied image files. */
export const clipboardFileDelay = 80;

function linkElement(view: EditorView, target: EventTarget | null): HTMLAnchorElement | null {
  const link = target instanceof Element ? target.closest<HTMLAnchorElement>("a[href]") : null;
  return link && view.dom.contains(link) ? link : null;
}

function hasRangeSelection(): boolean {
  const selection = window.getSelection();
  return selection !== null && selection.rangeCount > 0 && !selection.isCollapsed;
}

function wait(milliseconds: number): Promise<void> {
  return new Promise((resolve) => window.setTimeout(resolve, milliseconds));
}

export function JournalEditor(props: JournalEditorProps) {
  const latest = useRef(props);
  latest.current = props;
  const [editor, setEditor] = useState<Editor | null>(null);
  const [imports, setImports] = useState(0);
  const [menu, setMenu] = useState<BlockMenuState | null>(null);
  const [linkText, setLinkText] = useState<string | null>(null);
  const [, setSelectionTick] = useState(0);
  const [pendingUnlink, setPendingUnlink] = useState<PendingUnlink | null>(null);
  const pasteCount = useRef(0);

  useEffect(() => {
    const initial = latest.current;
    const reportError = (text: string) => latest.current.onError(text);

    const startImport = (instance: Editor, files: Promise<readonly Blob[]>) => {
      void importImages(instance, files, {
        onError: reportError,
        onImport: (running) => latest.current.onImport?.(running),
        onCount: (change) => setImports((count) => count + change),
      });
    };

    const openLink = (href: string) => {
      openExternalLink(href).catch((failure: unknown) => reportError(errorText(failure)));
    };

    const instance: Editor = new Editor({
      extensions: journalExtensions({
        placeholder: initial.placeholder ?? uiTexts.bodyPlaceholder,
        confirmUnlink: initial.protectTaskLinks ? (transaction, count) => setPendingUnlink({ transaction, count }) : undefined,
        linkActions: () => latest.current.diaryLinks,
      }),
      content: initial.document,
      editable: initial.editable,
      editorProps: {
        attributes: {
          class: "journal-prose",
          "aria-label": "Текст записи",
          role: "textbox",
          "aria-multiline": "true",
          spellcheck: "false",
        },
        handleKeyDown(view, event) {
          if (event.key === "/" && !event.ctrlKey && !event.metaKey) {
            const { selection } = view.state;
            const block = selection.$from.parent;
            if (selection.empty && block.isTextblock && block.content.size === 0) {
              setMenu({ slash: true });
            }
            return false;
          }
          if (event.key === "Escape") {
            setMenu(null);
            setLinkText(null);
            return false;
          }
          if (event.code === "KeyV" && event.ctrlKey && !event.shiftKey && inApp && instance.isEditable) {
            const pastesBefore = pasteCount.current;
            startImport(
              instance,
              (async () => {
                await wait(clipboardFileDelay);
                if (pasteCount.current !== pastesBefore) {
                  return [];
                }
                const images = await readClipboardImages();
                return pasteCount.current === pastesBefore ? images : [];
              })(),
            );
            return false;
          }
          if (event.key === "Enter") {
            const link = linkElement(view, document.activeElement);
            if (link) {
              openLink(link.getAttribute("href") ?? "");
              return true;
            }
          }
          return false;
        },
        handleDOMEvents: {
          // A press on a link while text is selected keeps the selection.
          mousedown(view, event) {
            if (event.button === 0 && linkElement(view, event.target) && hasRangeSelection()) {
              event.preventDefault();
              return true;
            }
            return false;
          },
          click(view, event) {
            const link = event.button === 0 ? linkElement(view, event.target) : null;
            if (!link) {
              return false;
            }
            event.preventDefault();
            if (!hasRangeSelection()) {
              openLink(link.getAttribute("href") ?? "");
            }
            return true;
          },
          paste(_view, event) {
            pasteCount.current += 1;
            const data = event.clipboardData;
            const files = data ? Array.from(data.files) : [];
            if (files.length > 0) {
              event.preventDefault();
              if (!instance.isEditable) {
                return true;
              }
              if (files.some((file) => !file.type.startsWith("image/"))) {
                reportError(uiTexts.pasteImagesOnly);
              } else if (files.length > maxPastedImages) {
                reportError(importTexts.tooMany);
              } else {
                startImport(instance, Promise.resolve(files));
              }
              return true;
            }
            const types = data ? Array.from(data.types) : [];
            if (inApp && instance.isEditable && !types.includes("text/plain") && !types.includes("text/html")) {
              event.preventDefault();
              startImport(instance, readClipboardImages());
              return true;
            }
            return false;
          },
        },
      },
      onUpdate: ({ editor: changed }) => latest.current.onChange(changed.getJSON() as DocNode),
      onTransaction: () => setSelectionTick((tick) => tick + 1),
    });
    setEditor(instance);
    return () => {
      setEditor(null);
      instance.destroy();
    };
  }, []);

  const { diaryLinks, onReady } = props;

  // The instance's own state: the task-link operations switch it directly.
  const editable = useEditable(editor);

  // The prop holds whenever either changes: an operation that made the
  // instance editable again at its end does not outlast a read-only prop
  // (an entry moved to the trash meanwhile).
  useEffect(() => {
    if (editor && !editor.isDestroyed && editor.isEditable !== props.editable) {
      editor.setEditable(props.editable, false);
    }
  }, [editor, props.editable, editable]);

  useEffect(() => {
    if (editor) {
      onReady?.(editor);
    }
  }, [editor]); // once per instance

  // Redraws the task-link decorations when the linked fragments change.
  const links = diaryLinks?.links;
  const drawnLinks = useRef(links);
  useEffect(() => {
    if (drawnLinks.current === links) {
      return;
    }
    drawnLinks.current = links;
    if (editor && !editor.isDestroyed) {
      editor.view.dispatch(editor.state.tr);
    }
  }, [editor, links]);

  useTimestampMenu(editor, Boolean(props.timestampMenu) && editable);
  useSelectionTaskMenu(editor, diaryLinks, (text) => latest.current.onError(text));

  // The block menu and the link form exist only while the editor is editable.
  useEffect(() => {
    if (!editable) {
      setMenu(null);
      setLinkText(null);
    }
  }, [editable]);

  if (!editor) {
    return null;
  }

  const addFile = () => {
    setMenu(null);
    void addFileFromDialog(editor, (text) => latest.current.onError(text));
  };

  return (
    <div className="editor-shell">
      {pendingUnlink !== null && (
        <UnlinkConfirmDialog editor={editor} pending={pendingUnlink} close={() => setPendingUnlink(null)} />
      )}
      {imports > 0 && (
        <div className="paste-status" role="status">
          {uiTexts.imagePasting}
        </div>
      )}
      <EditorToolbar
        editor={editor}
        editable={editable}
        pdf={props.pdf}
        importing={imports > 0}
        menu={menu}
        onMenu={setMenu}
        linkText={linkText}
        onLinkText={setLinkText}
        onAddFile={addFile}
        onError={(text) => latest.current.onError(text)}
      />
      {editable && editor.isActive("table") && <TableTools editor={editor} />}
      <EditorContent editor={editor} />
    </div>
  );
}
