import type { EntrySummary } from "../core/records";
// Where each row of the entry list stands. Rows have fixed heights, so the
// list can place every row without measuring it and create only those near
// the visible band: thousands of loaded rows cost a few dozen elements.

/** The height of one entry row. */
export const rowHeight = 120;
/** The height of a month header above a row. */
export const monthHeaderHeight = 36;
/** The room of the more button under the last row. */
export const moreButtonHeight = 48;
/** Rows this far above or below the visible band are created too. */
export const overscan = 240;
/** The list's height until its resize observer first reports. */
export const initialViewportHeight = 700;

/** One row's slot: its month header (when it has one) and the row itself. */
export interface ListSlot {
  row: EntrySummary;
  /** The slot's offset from the top of the list. */
  top: number;
  /** The slot's height: the row, plus the month header when it has one. */
  height: number;
  /** True when a month header stands above the row. */
  monthHeader: boolean;
}

export interface ListLayout {
  slots: ListSlot[];
  /** The height of all slots, plus the more button's room when there are more rows. */
  height: number;
}

/** The month of a row's date: its first seven characters ("YYYY-MM"). */
function monthOf(date: string): string {
  return date.slice(0, 7);
}

export function layoutEntryList(rows: readonly EntrySummary[], more: boolean): ListLayout {
  const slots: ListSlot[] = [];
  let top = 0;
  let previousMonth: string | null = null;
  for (const row of rows) {
    const month = monthOf(row.date);
    const monthHeader = previousMonth === null || month !== previousMonth;
    const height = rowHeight + (monthHeader ? monthHeaderHeight : 0);
    slots.push({ row, top, height, monthHeader });
    top += height;
    previousMonth = month;
  }
  return { slots, height: top + (more && rows.length > 0 ? moreButtonHeight : 0) };
}

/** The index of the first slot whose bottom lies below `offset` (slots are in offset order). */
function firstEndingAfter(slots: readonly ListSlot[], offset: number): number {
  let low = 0;
  let high = slots.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    const slot = slots[middle];
    if (slot.top + slot.height > offset) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

/**
 * The slots whose box reaches into the band from `scrollTop` to
 * `scrollTop + viewportHeight`, widened by `overscan` on both sides.
 */
export function visibleSlots(layout: ListLayout, scrollTop: number, viewportHeight: number): ListSlot[] {
  const from = scrollTop - overscan;
  const to = scrollTop + viewportHeight + overscan;
  const visible: ListSlot[] = [];
  for (let index = firstEndingAfter(layout.slots, from); index < layout.slots.length; index += 1) {
    const slot = layout.slots[index];
    if (slot.top >= to) {
      break;
    }
    visible.push(slot);
  }
  return visible;
}
