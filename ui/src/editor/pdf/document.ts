// The print form of a document: the check that refuses what the printed
// article cannot show, and the rendering of each node and mark as plain HTML.
import type { DocNode } from "../../core/records";
import { dottedDate, isIsoDate } from "../dates";
import { isHighlightColor } from "../highlight";
import { pdfTexts } from "../../core/texts";

export const pdfNodeTypes: ReadonlySet<string> = new Set([
  "doc",
  "paragraph",
  "text",
  "heading",
  "blockquote",
  "bulletList",
  "orderedList",
  "listItem",
  "taskList",
  "taskItem",
  "codeBlock",
  "hardBreak",
  "horizontalRule",
  "table",
  "tableRow",
  "tableCell",
  "tableHeader",
  "timestampDivider",
  "image",
  "attachment",
]);

export const pdfMarkTypes: ReadonlySet<string> = new Set([
  "bold",
  "italic",
  "strike",
  "underline",
  "code",
  "link",
  "highlight",
  "taskLink",
]);

const maxDepth = 100;

function textAttr(node: DocNode, key: string): string {
  const value = node.attrs?.[key];
  return value === undefined || value === null ? "" : String(value);
}

/** Throws the user's text for the first thing in document order the print cannot show. */
export function validatePdfDocument(node: DocNode, depth = 0): void {
  if (depth > maxDepth || typeof node?.type !== "string" || !pdfNodeTypes.has(node.type)) {
    throw new Error(pdfTexts.unsupportedNode);
  }
  if (node.type === "timestampDivider" && !isIsoDate(textAttr(node, "date"))) {
    throw new Error(pdfTexts.badDividerDate);
  }
  if ((node.type === "image" || node.type === "attachment") && textAttr(node, "attachmentId") === "") {
    throw new Error(pdfTexts.noAttachmentId);
  }
  for (const mark of node.marks ?? []) {
    if (!pdfMarkTypes.has(mark?.type)) {
      throw new Error(pdfTexts.unsupportedMark);
    }
  }
  for (const child of node.content ?? []) {
    validatePdfDocument(child, depth + 1);
  }
}

/** An address the printed link may keep: a web or mail address without control characters. */
export function printableHref(href: unknown): string | null {
  if (typeof href !== "string" || !/^(https?:|mailto:)/i.test(href) || /[\u0000-\u001f\u007f]/.test(href)) {
    return null;
  }
  return href;
}

const markTags: Record<string, string> = {
  bold: "strong",
  italic: "em",
  strike: "s",
  underline: "u",
  code: "code",
  link: "a",
  highlight: "mark",
};

function renderText(node: DocNode): Node {
  let built: Node = document.createTextNode(node.text ?? "");
  for (const mark of node.marks ?? []) {
    const tag = markTags[mark.type];
    if (tag === undefined) {
      continue; // a task link leaves no trace on paper
    }
    const element = document.createElement(tag);
    if (mark.type === "link") {
      const href = printableHref(mark.attrs?.href);
      if (href !== null) {
        element.setAttribute("href", href);
      }
    } else if (mark.type === "highlight") {
      const color = mark.attrs?.color;
      element.setAttribute("data-highlight", isHighlightColor(color) ? color : "lavender");
    }
    element.append(built);
    built = element;
  }
  return built;
}

function widthPercent(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 && value <= 100 ? value : 100;
}

function renderImage(node: DocNode): HTMLElement {
  const figure = document.createElement("figure");
  figure.setAttribute("data-pdf-image", textAttr(node, "attachmentId"));
  const layout = node.attrs?.layout;
  figure.setAttribute("data-side", layout === "left" || layout === "right" ? layout : "block");
  figure.style.width = `${widthPercent(node.attrs?.widthPercent)}%`;
  const name = textAttr(node, "name");
  const image = document.createElement("img");
  image.alt = name;
  figure.append(image);
  if (name !== "") {
    const caption = document.createElement("figcaption");
    caption.textContent = name;
    figure.append(caption);
  }
  return figure;
}

function renderAttachment(node: DocNode): HTMLElement {
  const paragraph = document.createElement("p");
  paragraph.className = "pdf-file";
  const name = node.attrs?.name;
  const size = node.attrs?.size;
  const bytes = typeof size === "number" && !Number.isNaN(size) ? size : 0;
  paragraph.textContent = `${typeof name === "string" && name !== "" ? name : pdfTexts.file} · ${new Intl.NumberFormat("ru").format(bytes)} ${pdfTexts.bytes}`;
  return paragraph;
}

function renderDivider(node: DocNode): HTMLElement {
  const divider = document.createElement("div");
  divider.className = "pdf-timestamp";
  const time = document.createElement("time");
  const date = textAttr(node, "date");
  time.dateTime = date;
  time.textContent = dottedDate(date);
  divider.append(time, document.createElement("span"));
  return divider;
}

function numberAttr(node: DocNode, key: string): number | null {
  const value = node.attrs?.[key];
  return typeof value === "number" && !Number.isNaN(value) ? value : null;
}

const blockTags: Record<string, string> = {
  doc: "div",
  paragraph: "p",
  bulletList: "ul",
  orderedList: "ol",
  listItem: "li",
  taskList: "ul",
  taskItem: "li",
  blockquote: "blockquote",
  codeBlock: "pre",
  hardBreak: "br",
  horizontalRule: "hr",
  table: "table",
  tableRow: "tr",
  tableCell: "td",
  tableHeader: "th",
};

function blockElement(node: DocNode): HTMLElement {
  if (node.type === "heading") {
    const level = Math.min(6, Math.max(1, Math.trunc(numberAttr(node, "level") ?? 1)));
    return document.createElement(`h${level}`);
  }
  const element = document.createElement(blockTags[node.type] ?? "div");
  switch (node.type) {
    case "doc":
      element.className = "pdf-body";
      break;
    case "orderedList":
      element.setAttribute("start", String(numberAttr(node, "start") || 1));
      break;
    case "taskList":
      element.className = "pdf-checklist";
      break;
    case "taskItem": {
      const checked = node.attrs?.checked === true;
      element.setAttribute("data-checked", String(checked));
      const box = document.createElement("span");
      box.className = "pdf-check";
      box.textContent = checked ? "☑" : "☐";
      element.append(box);
      break;
    }
    case "tableCell":
    case "tableHeader":
      element.setAttribute("colspan", String(spanOf(node, "colspan")));
      element.setAttribute("rowspan", String(spanOf(node, "rowspan")));
      break;
  }
  return element;
}

function spanOf(node: DocNode, key: string): number {
  const value = Math.trunc(Number(node.attrs?.[key]));
  return Number.isFinite(value) && value >= 1 ? value : 1;
}

/** Moves a header row of `th` cells into a `thead`, the rest into a `tbody`, and sizes the columns. */
function finishTable(table: HTMLTableElement, node: DocNode): void {
  const rows = Array.from(table.children) as HTMLTableRowElement[];
  if (rows.length === 0) {
    return;
  }
  const first = rows[0];
  const cells = Array.from(first.children);
  const body = document.createElement("tbody");
  if (cells.length > 0 && cells.every((cell) => cell.tagName === "TH")) {
    const head = document.createElement("thead");
    head.append(first);
    table.append(head);
    body.append(...rows.slice(1));
  } else {
    body.append(...rows);
  }
  table.append(body);
  const widths = columnWidths(node.content?.[0]);
  if (widths.length > 0) {
    const total = widths.reduce((sum, width) => sum + width, 0);
    const group = document.createElement("colgroup");
    for (const width of widths) {
      const column = document.createElement("col");
      column.style.width = `${(width / total) * 100}%`;
      group.append(column);
    }
    table.prepend(group);
  }
}

/** One width per column the first row spans: its `colwidth` entry, else 100. */
export function columnWidths(firstRow: DocNode | undefined): number[] {
  const widths: number[] = [];
  for (const cell of firstRow?.content ?? []) {
    const given = cell.attrs?.colwidth;
    for (let index = 0; index < spanOf(cell, "colspan"); index += 1) {
      const width = Array.isArray(given) ? given[index] : undefined;
      widths.push(typeof width === "number" && Number.isFinite(width) && width > 0 ? width : 100);
    }
  }
  return widths;
}

/** The print form of one node and everything inside it. */
export function renderPdfNode(node: DocNode): Node {
  switch (node.type) {
    case "text":
      return renderText(node);
    case "image":
      return renderImage(node);
    case "attachment":
      return renderAttachment(node);
    case "timestampDivider":
      return renderDivider(node);
  }
  const element = blockElement(node);
  for (const child of node.content ?? []) {
    element.append(renderPdfNode(child));
  }
  if (node.type === "paragraph" && (node.content ?? []).length === 0) {
    element.append(document.createElement("br"));
  }
  if (element instanceof HTMLTableElement) {
    finishTable(element, node);
  }
  return element;
}
