// The stage editor's work on its copy of the planner overview: edits in
// place, and the one `plannerChange` a save or a removal sends.
import type { PlannerChange, Stage } from "../core/records";
import { plannerSettingsTexts } from "../core/texts";

export function canSaveStages(stages: readonly Stage[]): boolean {
  return stages.every((stage) => stage.title.trim() !== "");
}

/** Swaps the stage at `index` with its neighbour `index + step`; out of range, the list as it is. */
export function swapStages(stages: readonly Stage[], index: number, step: -1 | 1): Stage[] {
  const other = index + step;
  const list = [...stages];
  if (index < 0 || other < 0 || other >= list.length) return list;
  [list[index], list[other]] = [list[other], list[index]];
  return list;
}

export function newStage(): Stage {
  return { id: crypto.randomUUID(), title: plannerSettingsTexts.newStage, completed: false };
}

/** A plain save (`removed` null) or the removal of one stage with its tasks' destination ("" = the inbox). */
export function stageChange(stages: readonly Stage[], revision: number, removed: string | null, destination: string): PlannerChange {
  if (removed === null) return { action: "stages", stages: [...stages], revision, removed: null, destination: null };
  return {
    action: "stages",
    stages: stages.filter((stage) => stage.id !== removed),
    revision,
    removed,
    destination: destination === "" ? null : destination,
  };
}
