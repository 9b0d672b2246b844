// The block menu's keys: "/" typed at the start of an empty text block opens
// the menu (the slash itself is still typed), Escape closes the menu and the
// link form. Neither key is consumed.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";

export interface BlockMenuKeysOptions {
  /** A "/" was typed where it opens the block menu. */
  onSlash: () => void;
  onEscape: () => void;
}

export const BlockMenuKeys = Extension.create<BlockMenuKeysOptions>({
  name: "blockMenuKeys",
  priority: 1000,

  addOptions() {
    return { onSlash: () => undefined, onEscape: () => undefined };
  },

  addProseMirrorPlugins() {
    const options = this.options;
    return [
      new Plugin({
        key: new PluginKey("blockMenuKeys"),
        props: {
          handleKeyDown(view, event) {
            if (event.key === "/" && !event.ctrlKey && !event.metaKey) {
              const { selection } = view.state;
              const block = selection.$from.parent;
              if (selection.empty && block.isTextblock && block.content.size === 0) options.onSlash();
            } else if (event.key === "Escape") {
              options.onEscape();
            }
            return false;
          },
        },
      }),
    ];
  },
});
