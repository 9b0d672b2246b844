// One task card of the board: its open button with title, excerpt, assignee
// and date badge, and its menu of moves and flags. The card's press, open
// and drag-start are handled by the list that holds it (cardEvents.ts); its
// properties change only when what it shows changes, so a move redraws the
// moved card and its new neighbours at the list's ends, not the whole list.
import { memo, useState } from "react";
import type { Stage, Task } from "../core/records";
import { dateBadge } from "./board";
import { plannerSettingsTexts, plannerTexts, uiTexts } from "../core/texts";

export function DateBadge({ card, today, completed }: { card: Task; today: string; completed: boolean }) {
  const badge = dateBadge(card, today, completed);
  if (badge === null) return null;
  return (
    <time className={badge.overdue ? "overdue" : undefined} dateTime={badge.dateTime} title={badge.title}>
      {badge.text}
    </time>
  );
}

/** What a card's menu can do; every action is the board's. */
export interface CardActions {
  moveToStage(card: Task, stage: string | null): void;
  step(card: Task, direction: -1 | 1): void;
  flag(card: Task, field: "archived" | "deleted", value: boolean): void;
}

export interface CardProps {
  card: Task;
  stages: Stage[];
  completed: boolean;
  today: string;
  /** The card is the first, or the last, of its visible group ("Выше" and "Ниже" disabled). */
  first: boolean;
  last: boolean;
  /** The name shown for the card's assignee. */
  assignee: string;
  /** The open button is disabled (a change in flight or a stored draft). */
  openDisabled: boolean;
  /** The menu's controls are disabled (also while a task is being opened). */
  blocked: boolean;
  movable: boolean;
  pending: boolean;
  actions: CardActions;
}

function CardMenu({ card, stages, completed, first, last, blocked, actions }: Pick<CardProps, "card" | "stages" | "completed" | "first" | "last" | "blocked" | "actions">) {
  const [open, setOpen] = useState(false);
  const active = !card.deleted && !card.archived;
  return (
    <details className="card-menu" open={open} onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary aria-label={`${plannerTexts.actions}: ${card.title}`}>{plannerTexts.actions}</summary>
      {open && (
        <>
          {active && (
            <>
              <select
                aria-label={`${plannerTexts.stage}: ${card.title}`}
                value={card.stageId ?? ""}
                disabled={blocked}
                onChange={(event) => actions.moveToStage(card, event.target.value === "" ? null : event.target.value)}
              >
                <option value="">{plannerTexts.inbox}</option>
                {stages.map((stage) => (
                  <option key={stage.id} value={stage.id}>
                    {stage.title}
                  </option>
                ))}
              </select>
              <button type="button" disabled={blocked || first} onClick={() => actions.step(card, -1)}>
                {plannerTexts.up}
              </button>
              <button type="button" disabled={blocked || last} onClick={() => actions.step(card, 1)}>
                {plannerTexts.down}
              </button>
            </>
          )}
          {!card.deleted && (card.archived || completed) && (
            <button type="button" disabled={blocked} onClick={() => actions.flag(card, "archived", !card.archived)}>
              {card.archived ? plannerTexts.unarchive : plannerSettingsTexts.toArchive}
            </button>
          )}
          <button type="button" disabled={blocked} onClick={() => actions.flag(card, "deleted", !card.deleted)}>
            {card.deleted ? plannerSettingsTexts.restore : uiTexts.delete}
          </button>
        </>
      )}
    </details>
  );
}

export const PlannerCard = memo(function PlannerCard(props: CardProps) {
  const { card, completed, today, assignee, openDisabled, movable, pending } = props;
  const classes = ["planner-card"];
  if (completed) classes.push("completed");
  if (pending) classes.push("task-saving");
  return (
    <article className={classes.join(" ")} data-task-id={card.id} data-movable={movable ? "true" : undefined}>
      <button type="button" className="planner-card-open" disabled={openDisabled}>
        <strong>{card.title}</strong>
        <span>{card.excerpt}</span>
        {card.assigneeId !== null && (
          <small className="task-assignee" title={assignee}>
            {assignee}
          </small>
        )}
        <DateBadge card={card} today={today} completed={completed} />
        {completed && <small>{plannerTexts.completed}</small>}
      </button>
      <CardMenu {...props} />
    </article>
  );
});
