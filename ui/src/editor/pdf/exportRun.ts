// One run of the PDF export: the save dialog, the capture, the article, the
// native print and, whatever happens, the release of every piece of it.
import { inApp } from "../../core/bridge";
import { errorText, sendRequest } from "../../core/request";
import { pdfTexts, uiTexts } from "../../core/texts";
import { blobFromBase64 } from "../attachments/attachment";
import type { PdfSource } from "../pdfSource";
import { buildPdfArticle, type ImageLoader, type PdfArticle } from "./article";
import { setPdfExportBusy } from "./exportBusy";

export const pdfWatchdogMs = 60_000;

export type PdfRunResult = { status: "saved" } | { status: "cancelled" } | { status: "failed"; text: string };

class Aborted extends Error {}

/** The topmost open dialog, or the body when none is open. */
function topmostHost(): HTMLElement {
  const open = document.querySelectorAll<HTMLDialogElement>("dialog[open]");
  return open.length > 0 ? open[open.length - 1] : document.body;
}

function hostOf(button: HTMLElement): HTMLElement {
  return button.closest<HTMLElement>("dialog[open]") ?? document.body;
}

function imageLoader(signal: AbortSignal): ImageLoader {
  const check = () => {
    if (signal.aborted) {
      throw new Aborted();
    }
  };
  return async (id) => {
    check();
    const file = await sendRequest("readAttachment", { id });
    check();
    const url = URL.createObjectURL(blobFromBase64(file.data, file.mime));
    return { url, dispose: () => URL.revokeObjectURL(url) };
  };
}

/**
 * Runs one export started from `button`. `controller` is aborted by the
 * watchdog or by the control leaving the page. Answers what to show: null
 * after a cancelled save dialog, "cancelled" when the button left the page.
 */
export async function runPdfExport(
  source: PdfSource,
  button: HTMLElement,
  controller: AbortController,
): Promise<PdfRunResult | null> {
  if (!inApp) {
    return { status: "failed", text: uiTexts.pdfNativeOnly };
  }
  setPdfExportBusy(true);
  const signal = controller.signal;
  let operation: string | null = null;
  let article: PdfArticle | null = null;
  let watchdog: ReturnType<typeof setTimeout> | undefined;
  const aborted = new Promise<never>((_, reject) => {
    const onAbort = () => {
      article?.cleanup();
      if (operation !== null) {
        sendRequest("cancelPdfExport", { operation }).catch(() => undefined);
      }
      reject(new Aborted());
    };
    if (signal.aborted) {
      onAbort();
    } else {
      signal.addEventListener("abort", onAbort, { once: true });
    }
  });
  aborted.catch(() => undefined);
  const checkAbort = () => {
    if (signal.aborted) {
      throw new Aborted();
    }
  };
  try {
    operation = await sendRequest("beginPdfExport", { name: source.name() });
    if (operation === null) {
      return null;
    }
    checkAbort();
    watchdog = setTimeout(() => controller.abort(), pdfWatchdogMs);
    const printed = (async () => {
      const capture = await source.capture();
      checkAbort();
      const host = hostOf(button);
      const built = await buildPdfArticle(capture, imageLoader(signal), host, signal);
      if (signal.aborted) {
        built.cleanup();
        throw new Aborted();
      }
      article = built;
      if (!host.isConnected || topmostHost() !== host) {
        throw new Error(pdfTexts.otherWindow);
      }
      await sendRequest("printPdfExport", { operation: operation as string });
      checkAbort();
    })();
    printed.catch(() => undefined);
    await Promise.race([printed, aborted]);
    return { status: "saved" };
  } catch (error) {
    if (signal.aborted || error instanceof Aborted) {
      return button.isConnected ? { status: "failed", text: uiTexts.pdfCancelled } : { status: "cancelled" };
    }
    return { status: "failed", text: errorText(error) };
  } finally {
    clearTimeout(watchdog);
    (article as PdfArticle | null)?.cleanup();
    if (operation !== null) {
      await sendRequest("cancelPdfExport", { operation }).catch(() => undefined);
    }
    setPdfExportBusy(false);
  }
}
