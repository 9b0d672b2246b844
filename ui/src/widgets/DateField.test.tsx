// The date field: what it shows, when it reports a date, and the calendar's date.
import { afterEach, describe, expect, it } from "vitest";
import { act, useState } from "react";
import { get, render, typeInto, type Rendered } from "../testing/render";
import { DateField } from "./DateField";

let view: Rendered | undefined;
let reported: (string | null)[];

afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

function Holder({ start }: { start: string | null }) {
  const [value, setValue] = useState(start);
  return (
    <DateField
      label="Старт"
      value={value}
      onChange={(next) => {
        reported.push(next);
        setValue(next);
      }}
    />
  );
}

async function show(start: string | null) {
  reported = [];
  view = await render(Holder, { start });
  return {
    text: get<HTMLInputElement>(view.container, 'input[aria-label="Старт"]'),
    picker: get<HTMLInputElement>(view.container, "input.date-field-picker"),
  };
}

describe("DateField", () => {
  it("shows an empty date as its placeholder and a set one as DD.MM.YYYY", async () => {
    const empty = await show(null);
    expect([empty.text.value, empty.text.placeholder]).toEqual(["", "дд.мм.гггг"]);
    await view!.unmount();
    const set = await show("2026-12-28");
    expect(set.text.value).toBe("28.12.2026");
  });

  it("reports a date once the typed text names one, and none when emptied", async () => {
    const { text } = await show(null);
    for (const typed of ["2", "2812", "281220", "28122026"]) await typeInto(text, typed);
    expect(reported).toEqual(["2026-12-28"]);
    await typeInto(text, "");
    expect(reported).toEqual(["2026-12-28", null]);
  });

  it("puts an unfinished text back to the date it holds when the field is left", async () => {
    const { text } = await show("2026-03-01");
    await typeInto(text, "01.03.");
    expect(reported).toEqual([]);
    await act(async () => text.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(text.value).toBe("01.03.2026");
  });

  it("takes the calendar's date and shows it", async () => {
    const { text, picker } = await show(null);
    await typeInto(picker, "2026-05-09");
    expect(reported).toEqual(["2026-05-09"]);
    expect(text.value).toBe("09.05.2026");
  });
});
