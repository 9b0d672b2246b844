// Builds the print article of one export inside the page: the rendered
// document with its pictures loaded, laid out and checked against the page's
// margins. Whatever way the build ends, its cleanup leaves the page as it was.
import type { PdfCapture } from "../pdfSource";
import { renderPdfNode, validatePdfDocument } from "./document";
import { layoutPdfArticle } from "./layout";
import { pdfTexts } from "../../core/texts";

export interface LoadedImage {
  url: string;
  dispose?: () => void;
}

export type ImageLoader = (attachmentId: string) => Promise<LoadedImage>;

export interface PdfArticle {
  element: HTMLElement;
  cleanup: () => void;
}

function abortError(): DOMException {
  return new DOMException(pdfTexts.cancelled, "AbortError");
}

function checkSignal(signal: AbortSignal): void {
  if (signal.aborted) {
    throw abortError();
  }
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function buildHeader(capture: PdfCapture): HTMLElement | null {
  const metadata = capture.metadata.filter((text) => text !== "");
  if (capture.title === "" && capture.metadata.length === 0) {
    return null;
  }
  const header = document.createElement("header");
  if (capture.title !== "") {
    const title = document.createElement("h1");
    title.textContent = capture.title;
    header.append(title);
  }
  for (const text of metadata) {
    const line = document.createElement("p");
    line.textContent = text;
    header.append(line);
  }
  return header;
}

async function loadFigures(
  article: HTMLElement,
  loadImage: ImageLoader,
  signal: AbortSignal,
  disposers: (() => void)[],
): Promise<void> {
  const urls = new Map<string, string>();
  for (const figure of article.querySelectorAll<HTMLElement>("figure[data-pdf-image]")) {
    checkSignal(signal);
    const id = figure.getAttribute("data-pdf-image") ?? "";
    let url = urls.get(id);
    if (url === undefined) {
      const loaded = await loadImage(id);
      if (loaded.dispose !== undefined) {
        if (signal.aborted) {
          loaded.dispose();
          throw abortError();
        }
        disposers.push(loaded.dispose);
      }
      checkSignal(signal);
      url = loaded.url;
      urls.set(id, url);
    }
    if (!url.startsWith("blob:")) {
      throw new Error(pdfTexts.badImageSource);
    }
    const image = figure.querySelector("img");
    if (image === null) {
      continue;
    }
    image.src = url;
    try {
      await image.decode();
    } catch {
      throw new Error(pdfTexts.imageNotLoaded);
    }
    if (image.naturalWidth === 0 || image.naturalHeight === 0) {
      throw new Error(pdfTexts.imageNotLoaded);
    }
  }
}

function checkMargins(article: HTMLElement): void {
  const box = article.getBoundingClientRect();
  for (const element of article.querySelectorAll("*")) {
    const rect = element.getBoundingClientRect();
    if (rect.width !== 0 && (rect.left < box.left - 1 || rect.right > box.right + 1)) {
      throw new Error(pdfTexts.outsideMargins);
    }
  }
}

/** Builds, loads, lays out and checks the article of `capture` inside `host`. */
export async function buildPdfArticle(
  capture: PdfCapture,
  loadImage: ImageLoader,
  host: HTMLElement,
  signal: AbortSignal,
): Promise<PdfArticle> {
  validatePdfDocument(capture.document);
  const article = document.createElement("article");
  article.id = "odl-pdf-document";
  article.setAttribute("data-kind", capture.kind);
  article.setAttribute("aria-hidden", "true");
  const disposers: (() => void)[] = [];
  const ancestors: Element[] = [];
  let cleaned = false;
  const cleanup = () => {
    if (cleaned) {
      return;
    }
    cleaned = true;
    article.remove();
    for (const dispose of disposers) {
      dispose();
    }
    for (const element of ancestors) {
      element.removeAttribute("data-pdf-ancestor");
    }
    signal.removeEventListener("abort", cleanup);
  };
  try {
    checkSignal(signal);
    const header = buildHeader(capture);
    if (header !== null) {
      article.append(header);
    }
    article.append(renderPdfNode(capture.document));
    host.append(article);
    for (let element: Element | null = host; element !== null; element = element.parentElement) {
      element.setAttribute("data-pdf-ancestor", "true");
      ancestors.push(element);
    }
    signal.addEventListener("abort", cleanup);
    await loadFigures(article, loadImage, signal, disposers);
    await document.fonts.ready;
    checkSignal(signal);
    layoutPdfArticle(article);
    await nextFrame();
    const height = article.getBoundingClientRect().height;
    await nextFrame();
    checkSignal(signal);
    const settled = article.getBoundingClientRect().height;
    if (!Number.isFinite(height) || Math.abs(settled - height) > 0.5) {
      throw new Error(pdfTexts.layoutMoving);
    }
    checkMargins(article);
    return { element: article, cleanup };
  } catch (error) {
    cleanup();
    throw error;
  }
}
