// The editor's toolbar: blocks and moves, formatting, files and history, with
// the block menu and the link form that open from it.
import type { Editor } from "@tiptap/core";
import {
  ArrowDown,
  ArrowUp,
  Bold,
  ChevronDown,
  GripVertical,
  ImagePlus,
  Italic,
  Link,
  ListChecks,
  Plus,
  Redo2,
  Strikethrough,
  Undo2,
} from "lucide-react";
import type { ReactNode } from "react";
import { editorTexts, uiTexts } from "../core/texts";
import { BlockMenu, type BlockAction, type CaretBox } from "./BlockMenu";
import { moveTopBlock, startBlockDrag } from "./blockMovement";
import { HighlightTools } from "./HighlightTools";
import { LinkForm } from "./LinkForm";
import { validateLink } from "./links";
import { PdfExportControl } from "./pdf/PdfExportControl";
import type { PdfSource } from "./pdfSource";
import { useToolbarState, type BlockMenuState } from "./toolbarState";

export interface EditorToolbarProps {
  editor: Editor;
  editable: boolean;
  pdf?: PdfSource;
  importing: boolean;
  menu: BlockMenuState | null;
  onMenu: (menu: BlockMenuState | null) => void;
  linkText: string | null;
  onLinkText: (text: string | null) => void;
  onAddFile: () => void;
  onError: (text: string) => void;
}

interface ToolButtonProps {
  title: string;
  onClick: () => void;
  active?: boolean;
  pressed?: boolean;
  children: ReactNode;
}

function ToolButton({ title, onClick, active, pressed, children }: ToolButtonProps) {
  return (
    <button
      type="button"
      className={active ? "active" : undefined}
      title={title}
      aria-label={title}
      aria-pressed={pressed}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

/** The caret's box in the window, or undefined when the editor cannot say. */
function caretBox(editor: Editor): CaretBox | undefined {
  try {
    const { left, top, bottom } = editor.view.coordsAtPos(editor.state.selection.from);
    return { left, top, bottom };
  } catch {
    return undefined;
  }
}

/** In "/" mode, removes the "/" just before the cursor before a menu item's action runs. */
export function removeTypedSlash(editor: Editor, menu: BlockMenuState | null): void {
  if (!menu?.slash || editor.isDestroyed) {
    return;
  }
  const { selection, doc } = editor.state;
  const { from } = selection;
  if (selection.empty && from > selection.$from.start() && doc.textBetween(from - 1, from) === "/") {
    editor.view.dispatch(editor.state.tr.delete(from - 1, from));
  }
}

/** Sets the link mark over the link at the cursor (or the selection) when the text is a valid address. */
export function applyLinkForm(editor: Editor, text: string): boolean {
  const check = validateLink(text);
  if (!check.ok) {
    return false;
  }
  editor.chain().focus().extendMarkRange("link").setLink({ href: check.href }).run();
  return true;
}

export function EditorToolbar(props: EditorToolbarProps) {
  const { editor, editable, pdf, menu, onMenu, linkText, onLinkText } = props;
  const state = useToolbarState(editor);
  // A read-only document shows only its PDF button, when it has a source.
  if (!editable && !pdf) {
    return null;
  }
  const focused = () => editor.chain().focus();

  const choose = (action: BlockAction) => {
    removeTypedSlash(editor, menu);
    onMenu(null);
    if ("addFile" in action) {
      props.onAddFile();
    } else {
      action.chain(focused()).run();
    }
  };

  const submitLink = () => {
    if (linkText !== null && applyLinkForm(editor, linkText)) {
      onLinkText(null);
    } else {
      props.onError(uiTexts.invalidLink);
    }
  };

  const inTaskList = state.taskList;

  return (
    <div
      className="editor-tools"
      role="toolbar"
      aria-label={editorTexts.tools}
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          onMenu(null);
          onLinkText(null);
        }
      }}
    >
      {editable && (
        <>
          <div className="tool-group">
            <button
              type="button"
              className={menu ? "active" : undefined}
              title={uiTexts.blockMenu}
              aria-label={uiTexts.blockMenu}
              aria-expanded={menu !== null}
              onClick={() => onMenu(menu ? null : { slash: false })}
            >
              <Plus size={17} aria-hidden="true" />
              <ChevronDown size={11} aria-hidden="true" />
            </button>
            <button
              type="button"
              draggable
              title={uiTexts.drag}
              aria-label={uiTexts.drag}
              onDragStart={(event) => startBlockDrag(editor, event.nativeEvent)}
            >
              <GripVertical size={17} aria-hidden="true" />
            </button>
            <ToolButton title={uiTexts.moveUp} onClick={() => moveTopBlock(editor, -1)}>
              <ArrowUp size={16} aria-hidden="true" />
            </ToolButton>
            <ToolButton title={uiTexts.moveDown} onClick={() => moveTopBlock(editor, 1)}>
              <ArrowDown size={16} aria-hidden="true" />
            </ToolButton>
            {menu && <BlockMenu onChoose={choose} caret={menu.slash ? caretBox(editor) : undefined} />}
          </div>
          <span className="tool-separator" />
          <div className="tool-group">
            <ToolButton
              title={uiTexts.checklist}
              active={inTaskList}
              pressed={inTaskList}
              onClick={() => choose({ chain: (chain) => chain.toggleTaskList() })}
            >
              <ListChecks size={17} aria-hidden="true" />
            </ToolButton>
            <ToolButton
              title={uiTexts.bold}
              active={state.bold}
              onClick={() => focused().toggleBold().run()}
            >
              <Bold size={16} aria-hidden="true" />
            </ToolButton>
            <ToolButton
              title={uiTexts.italic}
              active={state.italic}
              onClick={() => focused().toggleItalic().run()}
            >
              <Italic size={16} aria-hidden="true" />
            </ToolButton>
            <ToolButton
              title={uiTexts.strike}
              active={state.strike}
              onClick={() => focused().toggleStrike().run()}
            >
              <Strikethrough size={16} aria-hidden="true" />
            </ToolButton>
            <HighlightTools editor={editor} />
            <ToolButton
              title={uiTexts.link}
              onClick={() => {
                const href: unknown = editor.getAttributes("link").href;
                onLinkText(typeof href === "string" ? href : "");
              }}
            >
              <Link size={16} aria-hidden="true" />
            </ToolButton>
            {linkText !== null && (
              <LinkForm text={linkText} onText={onLinkText} onSubmit={submitLink} onClose={() => onLinkText(null)} />
            )}
          </div>
          <span className="tool-separator" />
          <div className="tool-group">
            <ToolButton
              title={uiTexts.addFile}
              onClick={() => {
                onMenu(null);
                props.onAddFile();
              }}
            >
              <ImagePlus size={17} aria-hidden="true" />
            </ToolButton>
            <ToolButton title={uiTexts.undo} onClick={() => focused().undo().run()}>
              <Undo2 size={16} aria-hidden="true" />
            </ToolButton>
            <ToolButton title={uiTexts.retry} onClick={() => focused().redo().run()}>
              <Redo2 size={16} aria-hidden="true" />
            </ToolButton>
          </div>
        </>
      )}
      {pdf && <PdfExportControl source={pdf} disabled={props.importing} />}
    </div>
  );
}
