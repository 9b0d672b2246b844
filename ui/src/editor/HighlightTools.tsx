// The highlight button of the toolbar and its palette of marker colours.
import type { Editor } from "@tiptap/core";
import { Eraser, Highlighter } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { uiTexts } from "../core/texts";
import { highlightColorName, highlightColors, type HighlightColor } from "./highlight";
import { applyHighlight, canHighlight, selectionHighlighted } from "./highlightTools";

/** Keeps the editor's selection when a palette button is pressed. */
function keepSelection(event: MouseEvent) {
  event.preventDefault();
}

export function HighlightTools({ editor }: { editor: Editor }) {
  const [open, setOpen] = useState(false);
  const tools = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) {
      return;
    }
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !tools.current?.contains(event.target)) {
        setOpen(false);
      }
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        setOpen(false);
        if (!editor.isDestroyed) {
          editor.view.focus();
        }
      }
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("keydown", onKeyDown, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("keydown", onKeyDown, true);
    };
  }, [open, editor]);

  const choose = (color: HighlightColor | null) => {
    applyHighlight(editor, color);
    setOpen(false);
  };

  return (
    <div className="highlight-tools" ref={tools}>
      <button
        type="button"
        className={selectionHighlighted(editor) ? "active" : undefined}
        title={uiTexts.highlightHint}
        aria-label={uiTexts.highlight}
        aria-expanded={open}
        disabled={!canHighlight(editor)}
        onMouseDown={keepSelection}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
      >
        <Highlighter size={17} aria-hidden="true" />
      </button>
      {open && (
        <div className="highlight-palette glass" role="group" aria-label={uiTexts.highlightColors}>
          {highlightColors.map((color) => (
            <button
              key={color}
              type="button"
              className={`highlight-swatch highlight-${color}`}
              title={highlightColorName(color)}
              aria-label={highlightColorName(color)}
              aria-pressed={selectionHighlighted(editor, color)}
              onMouseDown={keepSelection}
              onClick={() => choose(color)}
            >
              <span />
            </button>
          ))}
          <button
            type="button"
            title={uiTexts.highlightRemove}
            aria-label={uiTexts.highlightRemove}
            onMouseDown={keepSelection}
            onClick={() => choose(null)}
          >
            <Eraser size={16} aria-hidden="true" />
          </button>
        </div>
      )}
    </div>
  );
}
