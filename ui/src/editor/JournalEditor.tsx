// The rich-text editor of the diary and of the task dialog: the document
// comes in once at creation and goes out as JSON after every change. The
// keys, clicks and pastes are the editor's own extensions; this component
// draws the toolbar and the panels beside the text, and is not drawn again
// for a transaction (the toolbar follows its own state).
import { Editor } from "@tiptap/core";
import { EditorContent } from "@tiptap/react";
import { useEffect, useRef, useState } from "react";
import type { DocNode } from "../core/records";
import { errorText } from "../core/request";
import { editorTexts, uiTexts } from "../core/texts";
import { addFileFromDialog, importImages } from "./attachments/insertAttachments";
import { BlockMenuKeys } from "./blockMenuKeys";
import { EditorToolbar } from "./EditorToolbar";
import { journalExtensions } from "./extensions";
import { ImagePaste } from "./imagePaste";
import { LinkOpening } from "./linkOpening";
import { openExternalLink } from "./links";
import type { PdfSource } from "./pdfSource";
import { TableTools } from "./TableTools";
import { useTableTick, type BlockMenuState } from "./toolbarState";
import type { TaskLinkActions } from "./taskLinks/taskLink";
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

export type { BlockMenuState } from "./toolbarState";
export { clipboardFileDelay } from "./imagePaste";

export function JournalEditor(props: JournalEditorProps) {
  const latest = useRef(props);
  latest.current = props;
  const [editor, setEditor] = useState<Editor | null>(null);
  const [imports, setImports] = useState(0);
  const [menu, setMenu] = useState<BlockMenuState | null>(null);
  const [linkText, setLinkText] = useState<string | null>(null);
  const [pendingUnlink, setPendingUnlink] = useState<PendingUnlink | null>(null);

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

    const instance: Editor = new Editor({
      extensions: [
        ...journalExtensions({
          placeholder: initial.placeholder ?? uiTexts.bodyPlaceholder,
          confirmUnlink: initial.protectTaskLinks ? (transaction, count) => setPendingUnlink({ transaction, count }) : undefined,
          linkActions: () => latest.current.diaryLinks,
        }),
        BlockMenuKeys.configure({
          onSlash: () => setMenu({ slash: true }),
          onEscape: () => {
            setMenu(null);
            setLinkText(null);
          },
        }),
        LinkOpening.configure({ open: (href) => openExternalLink(href).catch((failure: unknown) => reportError(errorText(failure))) }),
        ImagePaste.configure({ start: (files) => startImport(instance, files), reportError }),
      ],
      content: initial.document,
      editable: initial.editable,
      editorProps: {
        attributes: {
          class: "journal-prose",
          "aria-label": editorTexts.entryText,
          role: "textbox",
          "aria-multiline": "true",
          spellcheck: "false",
        },
      },
      onUpdate: ({ editor: changed }) => latest.current.onChange(changed.getJSON() as DocNode),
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
      {editable && <TableToolsSlot editor={editor} />}
      <EditorContent editor={editor} />
    </div>
  );
}

/** The table tools, drawn (and placed again) after each transaction while the cursor is in a table. */
function TableToolsSlot({ editor }: { editor: Editor }) {
  const inTable = useTableTick(editor) !== 0;
  return inTable ? <TableTools editor={editor} /> : null;
}
