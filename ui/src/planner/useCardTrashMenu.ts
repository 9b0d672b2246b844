// The native context menu's "В корзину" for a planner card: a right click on
// a card remembers it with its revision; choosing the item trashes it only if
// the card is still the same.
import { useEffect, useRef } from "react";
import type { Task } from "../core/records";
import { registerContextMenuBridge } from "../editor/contextMenuBridge";
import { uiTexts } from "../core/texts";

interface PendingCard {
  id: string;
  revision: number;
  token: string;
}

export const trashMenuOrder = 10;

export function useCardTrashMenu(cards: Task[], blocked: boolean, trash: (card: Task) => void): void {
  const latest = useRef({ cards, blocked, trash });
  latest.current = { cards, blocked, trash };
  const pending = useRef<PendingCard | null>(null);

  useEffect(() => {
    const dialogOpen = () => document.querySelector("dialog[open]") !== null;
    const onContextMenu = (event: MouseEvent) => {
      pending.current = null;
      if (dialogOpen() || !(event.target instanceof Element)) return;
      const id = event.target.closest<HTMLElement>(".planner-card[data-task-id]")?.dataset.taskId;
      const card = latest.current.cards.find((task) => task.id === id);
      if (card !== undefined && !card.deleted) {
        pending.current = { id: card.id, revision: card.revision, token: crypto.randomUUID() };
      }
    };
    const prepare = () => {
      const card = pending.current;
      if (card === null || dialogOpen()) return null;
      return { label: uiTexts.delete, token: card.token, enabled: !latest.current.blocked, appendWithoutSelectAll: true };
    };
    const run = (token: string) => {
      const card = pending.current;
      if (card === null || card.token !== token || prepare()?.enabled !== true) return;
      pending.current = null;
      const same = latest.current.cards.find((task) => task.id === card.id && task.revision === card.revision && !task.deleted);
      if (same !== undefined) latest.current.trash(same);
    };
    document.addEventListener("contextmenu", onContextMenu, true);
    const unregister = registerContextMenuBridge({ prepare, run }, trashMenuOrder);
    return () => {
      document.removeEventListener("contextmenu", onContextMenu, true);
      unregister();
    };
  }, []);
}
