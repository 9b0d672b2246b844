// The task-link mark as the editor installs it: with the drawing of the
// links, and, where the text's links must be kept (the diary), with the
// protection that asks before an edit removes a linked fragment.
import { TaskLink } from "./taskLink";
import { taskLinkDecorationPlugin, type TaskLinkActionsSource } from "./taskLinkDecorations";
import { taskLinkProtection, type ConfirmUnlink } from "./taskLinkProtection";

export interface TaskLinkMarkOptions {
  /** The current link actions, or nothing (then nothing is drawn). */
  actions: TaskLinkActionsSource;
  /** Asked when an edit would remove linked fragments; without it edits are not checked. */
  confirm?: ConfirmUnlink;
}

export function createTaskLinkMark({ actions, confirm }: TaskLinkMarkOptions) {
  return TaskLink.extend({
    addProseMirrorPlugins: () => [
      ...(confirm === undefined ? [] : [taskLinkProtection(confirm)]),
      taskLinkDecorationPlugin(actions),
    ],
  });
}
