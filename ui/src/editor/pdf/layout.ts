// The layout pass of the print article, run once it is in the page with its
// pictures decoded: pictures are sized to fit a page and floated only where
// the text beside them stays readable, and the pieces that must not be split
// across pages are marked for the stylesheet.

const pxPerMm = 96 / 25.4;
/** The printed text column of A4 less 18 mm margins, in CSS pixels. */
export const pdfPageWidthPx = 174 * pxPerMm;
export const pdfPageHeightPx = 261 * pxPerMm;
/** The narrowest text column beside a floated picture. */
export const pdfMinColumnPx = 45 * pxPerMm;

const figureGap = 18;
const captionGap = 36;

/** The box of an element as the layout reads it; the page's own by default. */
export type Measure = (element: Element) => { top: number; bottom: number; width: number; height: number };

const pageMeasure: Measure = (element) => element.getBoundingClientRect();

/** The width that keeps a picture and its caption on one page, or null when it fits already. */
export function fittedFigureWidth(
  imageHeight: number,
  captionHeight: number,
  naturalWidth: number,
  naturalHeight: number,
): number | null {
  const allowed = pdfPageHeightPx - captionHeight - captionGap;
  return imageHeight > allowed ? (allowed * naturalWidth) / naturalHeight : null;
}

/** Whether a figure this wide leaves too narrow a text column beside it to float. */
export function isStandaloneWidth(figureWidth: number): boolean {
  return pdfPageWidthPx - figureWidth - figureGap < pdfMinColumnPx;
}

/** Whether a block this high fits one page and so may be kept unbroken. */
export function fitsOnePage(height: number): boolean {
  return height <= pdfPageHeightPx - 2;
}

function sizeFigures(article: HTMLElement, measure: Measure): void {
  for (const figure of article.querySelectorAll<HTMLElement>("figure")) {
    const image = figure.querySelector("img");
    const caption = figure.querySelector("figcaption");
    if (image !== null) {
      const width = fittedFigureWidth(
        measure(image).height,
        caption === null ? 0 : measure(caption).height,
        image.naturalWidth,
        image.naturalHeight,
      );
      if (width !== null) {
        figure.style.width = `${width}px`;
      }
    }
    if (isStandaloneWidth(measure(figure).width)) {
      figure.setAttribute("data-standalone", "true");
    }
  }
}

const unfloatable = new Set(["FIGURE", "TABLE", "HR", "PRE"]);

/** Groups each floated picture with the blocks that start beside it. */
function groupFloats(body: Element, measure: Measure): void {
  const floats = Array.from(body.children).filter(
    (child): child is HTMLElement =>
      child.tagName === "FIGURE" &&
      child.getAttribute("data-side") !== "block" &&
      child.getAttribute("data-standalone") !== "true",
  );
  for (const figure of floats) {
    const bottom = measure(figure).bottom;
    const beside: Element[] = [];
    for (let next = figure.nextElementSibling; next !== null; next = next.nextElementSibling) {
      if (unfloatable.has(next.tagName) || measure(next).top >= bottom) {
        break;
      }
      beside.push(next);
    }
    const group = document.createElement("div");
    group.className = "pdf-float-group";
    figure.replaceWith(group);
    group.append(figure, ...beside);
    if (fitsOnePage(measure(group).height)) {
      group.classList.add("pdf-keep");
    }
  }
}

const headings = new Set(["H1", "H2", "H3", "H4", "H5", "H6"]);

/**
 * Keeps headings with the block after them: the print engine ignores
 * break-after on headings, so the run of headings and its next block are
 * wrapped in a group that is not broken, when that group fits a page.
 */
function keepHeadingsWithNext(body: Element, measure: Measure): void {
  let child = body.firstElementChild;
  while (child !== null) {
    if (!headings.has(child.tagName)) {
      child = child.nextElementSibling;
      continue;
    }
    const run: Element[] = [child];
    let next = child.nextElementSibling;
    while (next !== null && headings.has(next.tagName)) {
      run.push(next);
      next = next.nextElementSibling;
    }
    if (next !== null) {
      run.push(next);
      next = next.nextElementSibling;
    }
    if (run.length > 1) {
      const group = document.createElement("div");
      group.className = "pdf-heading-group";
      run[0].replaceWith(group);
      group.append(...run);
      if (fitsOnePage(measure(group).height)) {
        group.classList.add("pdf-keep");
      }
    }
    child = next;
  }
}

const textBlocks = new Set(["P", ...headings]);

/** A paragraph or heading that prints nothing: no text, at most line breaks. */
function isBlank(element: Element): boolean {
  return (
    textBlocks.has(element.tagName) &&
    (element.textContent ?? "") === "" &&
    Array.from(element.children).every((child) => child.tagName === "BR")
  );
}

/**
 * Leaves out the blank blocks at the end of the document (the editor always
 * ends in an empty paragraph after a picture or a table): they print nothing,
 * and one that no longer fits the last page would start a blank one.
 */
function dropTrailingBlanks(body: Element): void {
  for (let last = body.lastElementChild; last !== null && isBlank(last); last = body.lastElementChild) {
    last.remove();
  }
}

/** Rearranges and marks the article in place. */
export function layoutPdfArticle(article: HTMLElement, measure: Measure = pageMeasure): void {
  sizeFigures(article, measure);
  const body = article.querySelector(".pdf-body");
  if (body !== null) {
    dropTrailingBlanks(body);
    groupFloats(body, measure);
    keepHeadingsWithNext(body, measure);
  }
  for (const element of article.querySelectorAll("li, tr, blockquote")) {
    if (measure(element).height < pdfPageHeightPx - 2) {
      element.classList.add("pdf-keep");
    }
  }
}
