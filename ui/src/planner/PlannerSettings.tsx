// The planner's section of the settings modal: the board's stages (titles,
// the completed flag, order, adding, removing one at a time with a place for
// its tasks) on a copy of the overview, and the assignee editor below.
import { useEffect, useRef, useState } from "react";
import type { PlannerOverview, Stage } from "../core/records";
import { errorText, sendRequest } from "../core/request";
import { plannerSettingsTexts, plannerTexts, uiTexts } from "../core/texts";
import { AssigneeSettings } from "./AssigneeSettings";
import { canSaveStages, newStage, stageChange, swapStages } from "./stageEdits";

export const plannerUpdatedEvent = "planner-updated";

export function PlannerSettings() {
  const [copy, setCopy] = useState<PlannerOverview | null>(null);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [removing, setRemoving] = useState<string | null>(null);
  const [destination, setDestination] = useState("");
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    sendRequest("plannerOverview").then(
      (overview) => shown.current && setCopy(overview),
      (failure: unknown) => shown.current && setError(errorText(failure)),
    );
    return () => {
      shown.current = false;
    };
  }, []);

  const stages = copy?.stages ?? [];
  const setStages = (next: Stage[]) => setCopy((current) => (current === null ? current : { ...current, stages: next }));
  const editStage = (index: number, patch: Partial<Stage>) => setStages(stages.map((stage, at) => (at === index ? { ...stage, ...patch } : stage)));

  const send = async (removed: string | null) => {
    if (copy === null) return;
    setBusy(true);
    setError("");
    try {
      const reply = await sendRequest("plannerChange", { change: stageChange(copy.stages, copy.revision, removed, destination) });
      if (!shown.current) return;
      setCopy(reply);
      setRemoving(null);
      setDestination("");
      window.dispatchEvent(new CustomEvent(plannerUpdatedEvent, { detail: reply }));
    } catch (failure) {
      if (shown.current) setError(errorText(failure));
    } finally {
      if (shown.current) setBusy(false);
    }
  };

  const draftStored = copy?.draftId != null;
  const last = stages.length - 1;
  return (
    <section className="settings-section planner-settings">
      <h3>{plannerTexts.planner}</h3>
      <p>{plannerSettingsTexts.stagesIntro}</p>
      {draftStored && <p>{plannerSettingsTexts.draftFirst}</p>}
      <fieldset className="planner-settings-fields" disabled={busy || draftStored}>
        {error !== "" && <p role="alert">{error}</p>}
        {stages.map((stage, index) => {
          const place = index + 1;
          return (
            <div key={stage.id} className="stage-setting">
              <input
                aria-label={`${plannerSettingsTexts.stageName} ${place}`}
                maxLength={100}
                value={stage.title}
                disabled={busy}
                onChange={(event) => editStage(index, { title: event.target.value })}
              />
              <label title={plannerSettingsTexts.finalStage}>
                <input
                  type="checkbox"
                  aria-label={`${plannerSettingsTexts.finalStage} ${place}`}
                  checked={stage.completed}
                  disabled={busy}
                  onChange={(event) => editStage(index, { completed: event.target.checked })}
                />
                {plannerSettingsTexts.done}
              </label>
              <button type="button" aria-label={`${plannerSettingsTexts.stageUp} ${place}`} disabled={busy || index === 0} onClick={() => setStages(swapStages(stages, index, -1))}>
                ↑
              </button>
              <button type="button" aria-label={`${plannerSettingsTexts.stageDown} ${place}`} disabled={busy || index === last} onClick={() => setStages(swapStages(stages, index, 1))}>
                ↓
              </button>
              <button
                type="button"
                aria-label={`${plannerSettingsTexts.removeStage} ${place}`}
                disabled={busy}
                onClick={() => {
                  setRemoving(stage.id);
                  setDestination("");
                }}
              >
                ×
              </button>
            </div>
          );
        })}
        {removing !== null && (
          <div className="stage-removal">
            <p>{plannerSettingsTexts.removeStageAsk}</p>
            <select aria-label={plannerSettingsTexts.destination} value={destination} onChange={(event) => setDestination(event.target.value)}>
              <option value="">{plannerTexts.inbox}</option>
              {stages
                .filter((stage) => stage.id !== removing)
                .map((stage) => (
                  <option key={stage.id} value={stage.id}>
                    {stage.title}
                  </option>
                ))}
            </select>
            <button type="button" disabled={busy} onClick={() => void send(removing)}>
              {plannerSettingsTexts.removeStage}
            </button>
            <button type="button" onClick={() => setRemoving(null)}>
              {uiTexts.undo}
            </button>
          </div>
        )}
        {copy !== null && (
          <div className="stage-setting-actions">
            <button type="button" disabled={busy} onClick={() => setStages([...stages, newStage()])}>
              {plannerSettingsTexts.addStage}
            </button>
            <button type="button" disabled={busy || !canSaveStages(stages)} onClick={() => void send(null)}>
              {plannerSettingsTexts.saveStages}
            </button>
          </div>
        )}
      </fieldset>
      <AssigneeSettings />
    </section>
  );
}
