// A date field that reads what is typed the same way under every locale: a
// text input showing DD.MM.YYYY (a muted "дд.мм.гггг" while empty) that takes
// a typed date, and beside it a button opening the web view's own calendar.
// The web view's date input is kept only for that calendar: its typed form
// follows the process's locale, and an empty one shows a date as if set.
import { CalendarDays } from "lucide-react";
import { useEffect, useRef, useState, type AriaAttributes } from "react";
import { dottedDate } from "../editor/dates";
import { typedDate } from "./typedDate";
import { uiTexts } from "../core/texts";


export interface DateFieldProps extends Pick<AriaAttributes, "aria-invalid" | "aria-describedby"> {
  /** The accessible name of the text input. */
  label: string;
  /** "YYYY-MM-DD", or null for none. */
  value: string | null;
  disabled?: boolean;
  /** Called with a complete date, or null when the field is emptied. */
  onChange(value: string | null): void;
}

const shown = (value: string | null) => (value === null ? "" : dottedDate(value));

export function DateField({ label, value, disabled = false, onChange, ...aria }: DateFieldProps) {
  const [text, setText] = useState(() => shown(value));
  const picker = useRef<HTMLInputElement>(null);

  // A date set from elsewhere (the calendar, a reopened draft) replaces the text
  // unless the text already names it.
  useEffect(() => {
    setText((current) => (typedDate(current) === value ? current : shown(value)));
  }, [value]);

  const type = (next: string) => {
    setText(next);
    const date = typedDate(next);
    if (date !== undefined && date !== value) onChange(date);
  };
  const openCalendar = () => {
    const input = picker.current;
    if (input === null) return;
    try {
      input.showPicker();
    } catch {
      input.focus();
      input.click();
    }
  };

  return (
    <span className="date-field">
      <input
        type="text"
        inputMode="numeric"
        autoComplete="off"
        spellCheck={false}
        maxLength={10}
        aria-label={label}
        placeholder={uiTexts.datePlaceholder}
        value={text}
        disabled={disabled}
        {...aria}
        onChange={(event) => type(event.target.value)}
        // An unfinished text goes back to the date the field holds.
        onBlur={() => setText(shown(value))}
      />
      <button type="button" title={uiTexts.calendarButton} aria-label={`${label}: ${uiTexts.calendarButton.toLowerCase()}`} disabled={disabled} onClick={openCalendar}>
        <CalendarDays size={15} aria-hidden="true" />
      </button>
      <input
        ref={picker}
        type="date"
        className="date-field-picker"
        tabIndex={-1}
        aria-hidden="true"
        value={value ?? ""}
        disabled={disabled}
        onChange={(event) => {
          if (event.target.value !== "" && event.target.value !== value) onChange(event.target.value);
        }}
      />
    </span>
  );
}
