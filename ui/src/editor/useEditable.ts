// Whether an editor is editable, followed as it changes. The view writes its
// editability into the editable element's `contenteditable` attribute on
// every change, whichever code switched it, so that attribute is watched.
import type { Editor } from "@tiptap/core";
import { useEffect, useState } from "react";

export function useEditable(editor: Editor | null): boolean {
  const [editable, setEditable] = useState(() => editor?.isEditable ?? false);
  useEffect(() => {
    if (!editor || editor.isDestroyed) {
      setEditable(false);
      return;
    }
    setEditable(editor.isEditable);
    const observer = new MutationObserver(() => {
      if (!editor.isDestroyed) {
        setEditable(editor.isEditable);
      }
    });
    observer.observe(editor.view.dom, { attributes: true, attributeFilter: ["contenteditable"] });
    return () => observer.disconnect();
  }, [editor]);
  return editable;
}
