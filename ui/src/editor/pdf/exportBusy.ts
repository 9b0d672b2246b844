// One flag for the whole page: true while any PDF export runs, so that only
// one runs at a time and every PDF button shows it.
import { useSyncExternalStore } from "react";

let busy = false;
const listeners = new Set<() => void>();

export function pdfExportBusy(): boolean {
  return busy;
}

export function setPdfExportBusy(value: boolean): void {
  if (busy !== value) {
    busy = value;
    for (const listener of listeners) {
      listener();
    }
  }
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function usePdfExportBusy(): boolean {
  return useSyncExternalStore(subscribe, pdfExportBusy);
}
