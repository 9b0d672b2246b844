// Keeps linked fragments of diary text from being destroyed or edited away
// without the user's consent: a transaction that would remove a fragment is
// refused and handed to `confirm`; formatting never strips a link; text typed
// over a whole fragment does not inherit its link; undone links never return;
// a link is never copied or pasted.
import type { Editor } from "@tiptap/core";
import { closeHistory, isHistoryTransaction } from "@tiptap/pm/history";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { RemoveMarkStep, ReplaceStep } from "@tiptap/pm/transform";
import { taskLinkName } from "./taskLink";
import { fragmentRanges, stripTaskLinksFromSlice, type FragmentRange } from "./taskLinkRanges";

export const approvedMeta = "taskLinkApproved";
export const cancelledMeta = "taskLinkCancelled";

export type ConfirmUnlink = (transaction: Transaction, count: number) => void;

export const taskLinkProtectionKey = new PluginKey<ReadonlySet<string>>("diaryTaskLinks");

/** Removes every mark of the fragment `id` from the transaction's current document. */
function removeFragment(tr: Transaction, id: string): void {
  const type = tr.doc.type.schema.marks[taskLinkName];
  tr.doc.descendants((node, pos) => {
    const mark = node.marks.find((candidate) => candidate.type === type && String(candidate.attrs.fragmentId) === id);
    if (mark !== undefined) {
      tr.removeMark(pos, pos + node.nodeSize, mark);
    }
    return !node.isText;
  });
}

function inside(range: FragmentRange, step: ReplaceStep): boolean {
  return step.from <= range.from && step.to >= range.to;
}

/** Amends `tr` and answers the number of fragments it would still remove (0: it may pass). */
export function protectTransaction(tr: Transaction, state: EditorState, cancelled: ReadonlySet<string>): number {
  // Typing: steps that only insert remove no mark and no text.
  if (cancelled.size === 0 && tr.steps.every((step) => step instanceof ReplaceStep && step.from === step.to)) {
    return 0;
  }
  const history = isHistoryTransaction(tr);
  const originalSteps = tr.steps.length;
  const before = fragmentRanges(state.doc);

  for (const id of cancelled) {
    removeFragment(tr, id);
  }

  if (tr.steps.length === 1 && tr.steps[0] instanceof ReplaceStep && !history) {
    const step = tr.steps[0];
    for (const [id, range] of before) {
      if (inside(range, step)) {
        removeFragment(tr, id);
      }
    }
  }

  if (!history) {
    for (let index = 0; index < originalSteps; index += 1) {
      const step = tr.steps[index];
      if (!(step instanceof RemoveMarkStep) || step.mark.type.name !== taskLinkName) {
        continue;
      }
      if (cancelled.has(String(step.mark.attrs.fragmentId))) {
        continue;
      }
      const later = tr.mapping.slice(index + 1);
      const from = later.map(step.from, 1);
      const to = later.map(step.to, -1);
      if (from < to) {
        tr.addMark(from, to, step.mark);
      }
    }
  }

  const after = fragmentRanges(tr.doc);
  let missing = 0;
  for (const id of before.keys()) {
    if (!after.has(id)) {
      missing += 1;
    }
  }
  return missing;
}

export function taskLinkProtection(confirm: ConfirmUnlink): Plugin<ReadonlySet<string>> {
  return new Plugin<ReadonlySet<string>>({
    key: taskLinkProtectionKey,
    state: {
      init: () => new Set<string>(),
      apply(tr, cancelled) {
        const id = tr.getMeta(cancelledMeta);
        return typeof id === "string" && !cancelled.has(id) ? new Set([...cancelled, id]) : cancelled;
      },
    },
    filterTransaction(tr, state) {
      if (!tr.docChanged || tr.getMeta(approvedMeta) === true) {
        return true;
      }
      const missing = protectTransaction(tr, state, taskLinkProtectionKey.getState(state) ?? new Set());
      if (missing > 0) {
        queueMicrotask(() => confirm(tr, missing));
        return false;
      }
      return true;
    },
    props: {
      transformCopied: stripTaskLinksFromSlice,
      transformPasted: stripTaskLinksFromSlice,
    },
  });
}

/** Dispatches a refused transaction the user confirmed, when the editor still shows its document. */
export function approveUnlink(editor: Editor | null, tr: Transaction): void {
  if (editor === null || editor.isDestroyed || editor.state.doc !== tr.before) {
    return;
  }
  if (!isHistoryTransaction(tr)) {
    closeHistory(tr);
  }
  editor.view.dispatch(tr.setMeta(approvedMeta, true));
}

/** Adds the fragment's mark to every text node inside the ranges (by default from..to); not undoable. */
export function addTaskLinkTransaction(
  editor: Editor,
  from: number,
  to: number,
  fragmentId: string,
  ranges: readonly FragmentRange[] = [{ from, to }],
): Transaction {
  const tr = editor.state.tr;
  const mark = editor.schema.marks[taskLinkName].create({ fragmentId });
  for (const range of ranges) {
    tr.doc.nodesBetween(range.from, range.to, (node, pos) => {
      if (node.isText) {
        const from = Math.max(pos, range.from);
        const to = Math.min(pos + node.nodeSize, range.to);
        if (from < to) {
          tr.addMark(from, to, mark);
        }
      }
      return true;
    });
  }
  closeHistory(tr);
  return tr.setMeta("addToHistory", false).setMeta(approvedMeta, true);
}

/** Removes every mark of the fragment and records it as cancelled; not undoable. */
export function removeTaskLinkTransaction(editor: Editor, fragmentId: string): Transaction {
  const tr = editor.state.tr;
  removeFragment(tr, fragmentId);
  return tr.setMeta(cancelledMeta, fragmentId).setMeta("addToHistory", false).setMeta(approvedMeta, true);
}
