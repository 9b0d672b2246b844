// The task-link mark: names the fragment of diary text that a planner task was
// made from. It is never parsed from HTML, is not continued by typing at its
// end and stays on the first half when a block is split.
import { Mark, type Editor } from "@tiptap/core";

export const taskLinkName = "taskLink";

/** What the diary hands to its editor for the links of the open entry. */
export interface TaskLinkActions {
  links: readonly LinkedFragment[];
  create: (editor: Editor, from: number, to: number) => Promise<void>;
  open: (fragmentId: string) => void;
}

/** A link row of the open entry together with the state of its task. */
export interface LinkedFragment {
  fragmentId: string;
  entryId: string;
  taskId: string;
  active: boolean;
  title: string;
  completed: boolean;
  status: string;
}

export const TaskLink = Mark.create({
  name: taskLinkName,

  inclusive: false,

  keepOnSplit: false,

  addAttributes() {
    return {
      fragmentId: { default: null, rendered: false },
    };
  },

  parseHTML() {
    return [];
  },

  renderHTML() {
    return ["span", 0];
  },
});
