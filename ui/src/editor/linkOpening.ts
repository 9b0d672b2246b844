// Links in the text open through `open`: a click on one, or Enter while one
// has the focus. A press on a link while text is selected keeps the
// selection, and a click then opens nothing.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

export interface LinkOpeningOptions {
  open: (href: string) => void;
}

function linkElement(view: EditorView, target: EventTarget | null): HTMLAnchorElement | null {
  const link = target instanceof Element ? target.closest<HTMLAnchorElement>("a[href]") : null;
  return link && view.dom.contains(link) ? link : null;
}

function hasRangeSelection(): boolean {
  const selection = window.getSelection();
  return selection !== null && selection.rangeCount > 0 && !selection.isCollapsed;
}

export const LinkOpening = Extension.create<LinkOpeningOptions>({
  name: "linkOpening",
  priority: 1000,

  addOptions() {
    return { open: () => undefined };
  },

  addProseMirrorPlugins() {
    const options = this.options;
    return [
      new Plugin({
        key: new PluginKey("linkOpening"),
        props: {
          handleKeyDown(view, event) {
            if (event.key !== "Enter") return false;
            const link = linkElement(view, document.activeElement);
            if (!link) return false;
            options.open(link.getAttribute("href") ?? "");
            return true;
          },
          handleDOMEvents: {
            mousedown(view, event) {
              if (event.button === 0 && linkElement(view, event.target) && hasRangeSelection()) {
                event.preventDefault();
                return true;
              }
              return false;
            },
            click(view, event) {
              const link = event.button === 0 ? linkElement(view, event.target) : null;
              if (!link) return false;
              event.preventDefault();
              if (!hasRangeSelection()) options.open(link.getAttribute("href") ?? "");
              return true;
            },
          },
        },
      }),
    ];
  },
});
