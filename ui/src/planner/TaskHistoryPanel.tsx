// The "История" tab of the task dialog: the task's creation and its moves
// across the board, read page by page and grouped by day and stage.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { HistoryCursor, TaskEvent } from "../core/records";
import { errorText, sendRequest } from "../core/request";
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
        {event.kind === "created" ? "Задача создана" : `Из «${context?.from?.name || "Неизвестная стадия"}»`}
        {toName !== undefined && toName !== group.heading?.name && <small>{` В «${toName}»`}</small>}
        {event.reason === "stageSettings" && <small> При удалении стадии</small>}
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
  if (!saved) return <div className="task-history-empty">История появится после создания задачи</div>;
  const baseline = events.find((event) => event.kind === "baseline" && !event.incomplete);
  const baselineContext = baseline ? eventContext(baseline) : null;

  return (
    <div className="task-history" aria-busy={loading}>
      {baseline?.localDate && (
        <div className="task-history-baseline">
          <p>{sentence(`Полная история переходов ведётся с ${longDateLabel(baseline.localDate)}`)}</p>
          <p>{`Исходное состояние: ${baselineContext?.to?.name ?? ""}`}</p>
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
      {!loading && error === "" && events.length === 0 && <p>Переходов пока нет.</p>}
      {loading && <p role="status">Загрузка истории…</p>}
      {error !== "" && (
        <div role="alert">
          {error}{" "}
          <button type="button" onClick={() => load(next)}>
            Повторить
          </button>
        </div>
      )}
      {next !== null && error === "" && (
        <button type="button" disabled={loading} onClick={() => load(next)}>
          Показать ещё
        </button>
      )}
    </div>
  );
}
