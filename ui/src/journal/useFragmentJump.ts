// Scrolling to a linked task's fragment once the open entry shows it.
import { useEffect } from "react";
import type { TaskLinkActions } from "../editor/taskLinks/taskLink";
import type { DiaryStore, FragmentTarget } from "./diaryStore";

/** The background that a jumped-to fragment fades from. */
export const jumpHighlight = "#a896d944";
export const jumpFadeMs = 1400;

function elementsWith(attribute: string, value: string): HTMLElement[] {
  // Compared one by one: the id never has to be escaped into a selector.
  return [...document.querySelectorAll<HTMLElement>(`[${attribute}]`)].filter(
    (element) => element.getAttribute(attribute) === value,
  );
}

/**
 * While a fragment is to be jumped to and an entry is open, looks for it on
 * the next animation frame: found, it is scrolled to the middle of the view,
 * focused and its linked text flashes; not found yet, the search is repeated
 * when the entry or the entry's links change.
 */
export function useFragmentJump(
  diary: DiaryStore,
  target: FragmentTarget | null,
  entryId: string | null,
  links: TaskLinkActions["links"] | undefined,
): void {
  useEffect(() => {
    if (target === null || entryId === null) {
      return;
    }
    const frame = requestAnimationFrame(() => {
      const [element] = elementsWith("data-fragment", target.fragmentId);
      if (element === undefined) {
        return;
      }
      const reduced = typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
      element.scrollIntoView?.({ block: "center", behavior: reduced ? "instant" : "smooth" });
      element.focus({ preventScroll: true });
      if (!reduced) {
        for (const linked of elementsWith("data-task-fragment", target.fragmentId)) {
          linked.animate?.([{ backgroundColor: jumpHighlight }, { backgroundColor: "transparent" }], {
            duration: jumpFadeMs,
          });
        }
      }
      diary.clearJumpTarget();
    });
    return () => cancelAnimationFrame(frame);
  }, [diary, target, entryId, links]);
}
