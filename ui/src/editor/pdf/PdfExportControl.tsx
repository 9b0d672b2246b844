import { Download, LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { uiTexts } from "../../core/texts";
import type { PdfSource } from "../pdfSource";
import { pdfExportBusy, usePdfExportBusy } from "./exportBusy";
import { runPdfExport } from "./exportRun";

const savedStatusMs = 5_000;

interface Status {
  text: string;
  alert: boolean;
}

/** The PDF button of a document, with the status of its last export beside it. */
export function PdfExportControl({ source, disabled = false }: { source: PdfSource; disabled?: boolean }) {
  const busy = usePdfExportBusy();
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState<Status | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const controller = useRef<AbortController | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      controller.current?.abort();
    };
  }, []);

  useEffect(() => {
    if (status === null || status.alert) {
      return;
    }
    const timer = setTimeout(() => setStatus(null), savedStatusMs);
    return () => clearTimeout(timer);
  }, [status]);

  const start = async () => {
    const element = button.current;
    if (element === null || disabled || pdfExportBusy()) {
      return;
    }
    setStatus(null);
    const abort = new AbortController();
    controller.current = abort;
    setRunning(true);
    const result = await runPdfExport(source, element, abort);
    controller.current = null;
    if (!mounted.current) {
      return;
    }
    setRunning(false);
    if (result?.status === "saved") {
      setStatus({ text: uiTexts.pdfSaved, alert: false });
    } else if (result?.status === "failed") {
      setStatus({ text: result.text, alert: true });
    }
  };

  return (
    <div className="pdf-export-control">
      <button
        ref={button}
        type="button"
        title={uiTexts.pdfDownload}
        aria-label={uiTexts.pdfDownload}
        aria-busy={running || undefined}
        disabled={disabled || busy}
        onClick={() => void start()}
      >
        {running ? (
          <LoaderCircle size={16} className="pdf-export-spinner" aria-hidden="true" />
        ) : (
          <Download size={16} aria-hidden="true" />
        )}
      </button>
      {status !== null && (
        <span className="pdf-export-status" role={status.alert ? "alert" : "status"}>
          {status.text}
        </span>
      )}
    </div>
  );
}
