// One PDF export as the button runs it against a scripted back end: the
// requests it sends, what it shows, and what it leaves in the page.
import { createElement, Fragment } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocNode } from "../../core/records";
import { installBackend, type FakeBackend } from "../../testing/backend";
import { installDialogMethods } from "../../testing/dialog";
import { removeShell } from "../../testing/fakeShell";
import { click, flush, render, text, type Rendered } from "../../testing/render";
import type { PdfSource } from "../pdfSource";

let backend: FakeBackend;
let page: Rendered | undefined;
let Control: typeof import("./PdfExportControl").PdfExportControl;

/** What jsdom lacks for the article: decoded pictures, fonts, frames and object URLs. */
function installPictureStandIns() {
  const image = HTMLImageElement.prototype;
  Object.defineProperty(image, "decode", { configurable: true, value: () => Promise.resolve() });
  Object.defineProperty(image, "naturalWidth", { configurable: true, get: () => 40 });
  Object.defineProperty(image, "naturalHeight", { configurable: true, get: () => 30 });
  Object.defineProperty(document, "fonts", { configurable: true, value: { ready: Promise.resolve() } });
  let next = 0;
  URL.createObjectURL = vi.fn(() => `blob:picture-${(next += 1)}`);
  URL.revokeObjectURL = vi.fn();
}

beforeEach(async () => {
  installDialogMethods();
  installPictureStandIns();
  backend = installBackend();
  vi.resetModules();
  Control = (await import("./PdfExportControl")).PdfExportControl;
});

afterEach(async () => {
  await page?.unmount();
  page = undefined;
  removeShell();
});

const picture = (id: string): DocNode => ({ type: "image", attrs: { attachmentId: id, name: "", widthPercent: 50, layout: "block" } });

function source(document: DocNode): PdfSource {
  return {
    name: () => "Запись",
    capture: async () => ({ kind: "diary", title: "Запись", metadata: ["05.03.2024"], document }),
  };
}

async function until(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 50 && !condition(); turn += 1) {
    await flush();
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
  expect(condition()).toBe(true);
}

const status = () => text(page!.container.querySelector(".pdf-export-status"));

describe("PdfExportControl", () => {
  it("prints an article that reads each picture once, then removes it and releases the job", async () => {
    backend
      .answer("beginPdfExport", "op-1")
      .answer("readAttachment", { data: btoa("png"), mime: "image/png" })
      .answer("cancelPdfExport", true);
    page = await render(Control, { source: source({ type: "doc", content: [picture("a"), picture("a"), picture("b")] }) });
    await click(page.container.querySelector("button")!);
    await until(() => backend.waiting("printPdfExport").length === 1);

    const article = document.getElementById("odl-pdf-document")!;
    expect(article.getAttribute("data-kind")).toBe("diary");
    expect(Array.from(article.querySelectorAll("img")).map((image) => image.getAttribute("src"))).toEqual([
      "blob:picture-1",
      "blob:picture-1",
      "blob:picture-2",
    ]);
    expect(document.body.getAttribute("data-pdf-ancestor")).toBe("true");
    expect(page.container.querySelector("button")!.getAttribute("aria-busy")).toBe("true");

    backend.next("printPdfExport").resolve(true);
    await until(() => status() === "PDF сохранён");
    expect(backend.types()).toEqual(["beginPdfExport", "readAttachment", "readAttachment", "printPdfExport", "cancelPdfExport"]);
    expect(document.getElementById("odl-pdf-document")).toBeNull();
    expect(document.querySelector("[data-pdf-ancestor]")).toBeNull();
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(2);
    expect(page.container.querySelector("[role=status]")).not.toBeNull();
  });

  it("sends no cancel when the save dialog was cancelled and shows nothing", async () => {
    backend.answer("beginPdfExport", null);
    page = await render(Control, { source: source({ type: "doc", content: [] }) });
    await click(page.container.querySelector("button")!);
    await until(() => !page!.container.querySelector("button")!.disabled);
    expect(backend.types()).toEqual(["beginPdfExport"]);
    expect(status()).toBe("");
  });

  it("shows a refused document as an alert and still releases the begun job", async () => {
    backend.answer("beginPdfExport", "op-2").answer("cancelPdfExport", true);
    const bad: DocNode = { type: "doc", content: [{ type: "timestampDivider", attrs: { date: "2023-02-29" } }] };
    page = await render(Control, { source: source(bad) });
    await click(page.container.querySelector("button")!);
    await until(() => status() !== "");
    expect(page.container.querySelector("[role=alert]")!.textContent).toBe("PDF: неверная дата разделителя");
    expect(backend.types()).toEqual(["beginPdfExport", "cancelPdfExport"]);
  });

  it("disables every PDF button of the page while one export runs", async () => {
    page = await render(
      () => createElement(Fragment, null, createElement(Control, { source: source({ type: "doc" }) }), createElement(Control, { source: source({ type: "doc" }) })),
      {},
    );
    const [first, second] = Array.from(page.container.querySelectorAll("button"));
    await click(first);
    await until(() => backend.waiting("beginPdfExport").length === 1);
    expect([first.disabled, second.disabled]).toEqual([true, true]);
    backend.next("beginPdfExport").resolve(null);
    await until(() => !second.disabled);
  });

  it("aborts a run when the control leaves the page, cancelling the job at once", async () => {
    backend.answer("beginPdfExport", "op-3").answer("cancelPdfExport", true);
    page = await render(Control, { source: source({ type: "doc", content: [{ type: "paragraph" }] }) });
    await click(page.container.querySelector("button")!);
    await until(() => backend.waiting("printPdfExport").length === 1);
    await page.unmount();
    page = undefined;
    await until(() => backend.types().includes("cancelPdfExport"));
    expect(document.getElementById("odl-pdf-document")).toBeNull();
  });
});
