// The link mark as the editor uses it: TipTap's link, whose targets are
// checked by `validateLink`, and a guard that keeps every link mark in a form
// the back end stores. Without the guard one pasted "ftp:" or "HTTPS:" link
// would make every later save of the entry fail.
import { combineTransactionSteps, getChangedRanges } from "@tiptap/core";
import { Link } from "@tiptap/extension-link";
import type { MarkType } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { StarterKit } from "@tiptap/starter-kit";
import { storableLinkTarget } from "./links";

export const linkTargetsKey = new PluginKey("linkTargets");

/**
 * After every change, rewrites the link marks in the changed ranges whose
 * target the back end would refuse: to the normalised address when there is
 * one, otherwise the mark is removed and the text stays.
 */
export function linkTargetGuard(type: MarkType): Plugin {
  return new Plugin({
    key: linkTargetsKey,
    appendTransaction(transactions, oldState, newState) {
      if (!transactions.some((tr) => tr.docChanged)) {
        return null;
      }
      const ranges = getChangedRanges(combineTransactionSteps(oldState.doc, [...transactions]));
      let fix: Transaction | null = null;
      for (const { newRange } of ranges) {
        newState.doc.nodesBetween(newRange.from, newRange.to, (node, pos) => {
          if (!node.isText) {
            return true;
          }
          for (const mark of node.marks) {
            if (mark.type !== type) {
              continue;
            }
            const target = storableLinkTarget(mark.attrs.href);
            if (target === mark.attrs.href) {
              continue;
            }
            fix ??= newState.tr;
            const end = pos + node.nodeSize;
            fix.removeMark(pos, end, mark);
            if (target !== null) {
              fix.addMark(pos, end, type.create({ ...mark.attrs, href: target }));
            }
          }
          return false;
        });
      }
      return fix;
    },
  });
}

export const JournalLink = Link.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      // An empty title leaves the configured tooltip in place.
      title: {
        default: null,
        renderHTML: (attributes: { title?: unknown }) =>
          typeof attributes.title === "string" && attributes.title !== "" ? { title: attributes.title } : {},
      },
    };
  },

  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), linkTargetGuard(this.type)];
  },
});

/** TipTap's starter kit with every member, its link being `JournalLink`. */
export const JournalStarterKit = StarterKit.extend({
  addExtensions() {
    const members = this.parent?.() ?? [];
    return members.map((member) =>
      member.name === "link" && this.options.link !== false ? JournalLink.configure(this.options.link) : member,
    );
  },
});
