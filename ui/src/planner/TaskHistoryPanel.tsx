// The "История" tab of the task dialog: the task's creation and its moves
// across the board, read page by page and grouped by day and stage.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { HistoryCursor, TaskEvent } from "../core/records";
import { errorText, sendRequest } from "../core/request";
import { plannerTexts, taskTexts, uiTexts } from "../core/texts";
import { eventContext, eventLocalTime, groupHistoryEvents, longDateLabel, mergeHistoryEvents, offsetLabel, type StageGroup } from "./historyGroups";

export interface TaskHistoryPanelProps {
  id: string;
  saved: boolean;
}

/** Ends a sentence with one period: the long date already ends with "г.". */
function sentence(text: string): string {
  return text.endsWith(".") ? text : `${text}.`;
}

export const historyKinds = ["created", "moved", "baseline"];

function EventLine({ event, group }: { event: TaskEvent; group: StageGroup }) {
  const context = eventContext(event);
  const time = eventLocalTime(event);
  const toName = context?.to?.name;
  return (
    <li>
      <time dateTime={event.occurredAt} title={`${time} · ${offsetLabel(event.utcOffset)}`}>
        {time.slice(0, 5)}
      </time>
      <span>
        {event.kind === "created" ? taskTexts.created : `${taskTexts.fromStage} «${context?.from?.name || taskTexts.unknownStage}»`}
        {toName !== undefined && toName !== group.heading?.name && <small>{` ${taskTexts.toStage} «${toName}»`}</small>}
        {event.reason === "stageSettings" && <small>{` ${taskTexts.stageRemoved}`}</small>}
      </span>
    </li>
  );
}

export function TaskHistoryPanel({ id, saved }: TaskHistoryPanelProps) {
  const [events, setEvents] = useState<TaskEvent[]>([]);
  const [next, setNext] = useState<HistoryCursor | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const counter = useRef(0);

  const load = useCallback(
    (cursor: HistoryCursor | null) => {
      const number = ++counter.current;
      setLoading(true);
      setError("");
      const query = { taskId: id, from: null, to: null, assignee: { mode: "all" as const }, kinds: historyKinds, cursor };
      sendRequest("taskHistory", { query }).then(
        (page) => {
          if (number !== counter.current) return;
          setEvents((held) => mergeHistoryEvents(cursor === null ? [] : held, page.events));
          setNext(page.next);
          setLoading(false);
        },
        (failure: unknown) => {
          if (number !== counter.current) return;
          setError(errorText(failure));
          setLoading(false);
        },
      );
    },
    [id],
  );

  useEffect(() => {
    setEvents([]);
    setNext(null);
    if (saved) load(null);
    return () => {
      counter.current += 1;
    };
  }, [id, saved, load]);

  const days = useMemo(() => groupHistoryEvents(events), [events]);
  if (!saved) return <div className="task-history-empty">{taskTexts.historyLater}</div>;
  const baseline = events.find((event) => event.kind === "baseline" && !event.incomplete);
  const baselineContext = baseline ? eventContext(baseline) : null;

  return (
    <div className="task-history" aria-busy={loading}>
      {baseline?.localDate && (
        <div className="task-history-baseline">
          <p>{sentence(`${taskTexts.historySince} ${longDateLabel(baseline.localDate)}`)}</p>
          <p>{`${taskTexts.historyBaseline} ${baselineContext?.to?.name ?? ""}`}</p>
        </div>
      )}
      {days.map((day) => (
        <section key={day.localDate} className="history-day">
          <h3>{longDateLabel(day.localDate)}</h3>
          {day.stages.map((group) => (
            <section key={group.key} className="history-stage">
              <h4>{group.heading?.name ?? ""}</h4>
              <ol>
                {group.events.map((event) => (
                  <EventLine key={event.id} event={event} group={group} />
                ))}
              </ol>
            </section>
          ))}
        </section>
      ))}
      {!loading && error === "" && events.length === 0 && <p>{taskTexts.noMoves}</p>}
      {loading && <p role="status">{taskTexts.historyLoading}</p>}
      {error !== "" && (
        <div role="alert">
          {error}{" "}
          <button type="button" onClick={() => load(next)}>
            {uiTexts.retry}
          </button>
        </div>
      )}
      {next !== null && error === "" && (
        <button type="button" disabled={loading} onClick={() => load(next)}>
          {plannerTexts.showMore}
        </button>
      )}
    </div>
  );
}
