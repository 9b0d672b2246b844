import type { DocNode } from "../core/records";
// What a host hands to the editor's PDF button: a suggested file name and a
// way to capture what is to be printed.

export interface PdfCapture {
  kind: "diary" | "task";
  title: string;
  metadata: string[];
  document: DocNode;
}

export interface PdfSource {
  name: () => string;
  capture: () => Promise<PdfCapture>;
}
