import { describe, expect, it } from "vitest";
import type { DocNode } from "../../core/records";
import { columnWidths, renderPdfNode, validatePdfDocument } from "./document";

const text = (value: string, marks: DocNode["marks"] = []): DocNode => ({ type: "text", text: value, marks });
const paragraph = (...content: DocNode[]): DocNode => ({ type: "paragraph", content });
const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });

function nested(depth: number): DocNode {
  let node: DocNode = paragraph();
  for (let level = 1; level < depth; level += 1) {
    node = { type: "blockquote", content: [node] };
  }
  return node;
}

const html = (node: DocNode) => {
  const host = document.createElement("div");
  host.append(renderPdfNode(node));
  return host.innerHTML;
};

describe("validatePdfDocument", () => {
  const unsupported = "PDF: неподдерживаемый элемент документа";
  const badDate = "PDF: неверная дата разделителя";
  const noId = "PDF: отсутствует идентификатор вложения";
  const badMark = "PDF: неподдерживаемое форматирование";
  const divider = (date: unknown): DocNode => ({ type: "timestampDivider", attrs: { date } });
  const cases: [string, DocNode, string | null][] = [
    ["nodes 100 levels below the root", doc(nested(100)), null],
    ["nodes 101 levels below the root", doc(nested(101)), unsupported],
    ["a node without a type", doc({} as DocNode), unsupported],
    ["a node type the print does not know", doc({ type: "mention" }), unsupported],
    ["a divider on a real date", doc(divider("2024-02-29")), null],
    ["a divider on 29 February of a common year", doc(divider("2023-02-29")), badDate],
    ["a divider on month 13", doc(divider("2024-13-01")), badDate],
    ["a divider with a time", doc(divider("2024-03-05T10:00")), badDate],
    ["a divider without a date", doc(divider(null)), badDate],
    ["an image without an attachment id", doc({ type: "image", attrs: { attachmentId: "" } }), noId],
    ["a file without attrs", doc({ type: "attachment" }), noId],
    ["a mark the print does not know", doc(paragraph(text("a", [{ type: "comment" }]))), badMark],
    ["every known mark", doc(paragraph(text("a", ["bold", "italic", "strike", "underline", "code", "link", "highlight", "taskLink"].map((type) => ({ type }))))), null],
    // Document order decides which failure is reported.
    ["a bad mark before a bad divider", doc(paragraph(text("a", [{ type: "x" }])), divider("bad")), badMark],
    ["a bad divider before a bad mark", doc(divider("bad"), paragraph(text("a", [{ type: "x" }]))), badDate],
  ];
  it.each(cases)("%s", (_, node, expected) => {
    const run = () => validatePdfDocument(node);
    if (expected === null) {
      expect(run).not.toThrow();
    } else {
      expect(run).toThrow(expected);
    }
  });
});

describe("renderPdfNode", () => {
  const link = (href: string) => text("ссылка", [{ type: "link", attrs: { href } }]);
  it.each([
    ["https://example.org/a", true],
    ["HTTP://example.org", true],
    ["mailto:me@example.org", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["https://example.org/\u0007", false],
    ["https://example.org/\u007f", false],
  ])("keeps the address %j only for web and mail links: %s", (href, kept) => {
    const anchor = (renderPdfNode(link(href)) as HTMLElement);
    expect(anchor.tagName).toBe("A");
    expect(anchor.getAttribute("href")).toBe(kept ? href : null);
  });

  it("wraps marks in their order, the first innermost, and drops task links", () => {
    const node = text("x", [
      { type: "bold" },
      { type: "taskLink", attrs: { fragmentId: "f" } },
      { type: "highlight", attrs: { color: "green" } },
      { type: "highlight", attrs: { color: "red" } },
    ]);
    expect(html(node)).toBe('<mark data-highlight="lavender"><mark data-highlight="green"><strong>x</strong></mark></mark>');
  });

  it("renders blocks, empty paragraphs, checklists, dividers, files and headings", () => {
    const node = doc(
      paragraph(),
      { type: "heading", attrs: { level: 9 }, content: [text("H")] },
      { type: "orderedList", attrs: { start: 0 }, content: [{ type: "listItem", content: [paragraph(text("a"))] }] },
      { type: "taskList", content: [{ type: "taskItem", attrs: { checked: true }, content: [paragraph(text("b"))] }] },
      { type: "timestampDivider", attrs: { date: "2024-03-05" } },
      { type: "attachment", attrs: { attachmentId: "a1", name: "", size: 1234567 } },
    );
    const body = renderPdfNode(node) as HTMLElement;
    expect(body.className).toBe("pdf-body");
    expect(body.children[0].outerHTML).toBe("<p><br></p>");
    expect(body.children[1].tagName).toBe("H6");
    expect(body.children[2].getAttribute("start")).toBe("1");
    expect(body.children[3].outerHTML).toBe(
      '<ul class="pdf-checklist"><li data-checked="true"><span class="pdf-check">☑</span><p>b</p></li></ul>',
    );
    expect(body.children[4].outerHTML).toBe('<div class="pdf-timestamp"><time datetime="2024-03-05">05.03.2024</time><span></span></div>');
    expect(body.children[5].textContent).toBe(`Файл · ${new Intl.NumberFormat("ru").format(1234567)} Б`);
  });

  it("renders a picture as a figure of its side and width, captioned by its name", () => {
    const figure = renderPdfNode({
      type: "image",
      attrs: { attachmentId: "img1", name: "море.png", widthPercent: 140, layout: "right" },
    }) as HTMLElement;
    expect(figure.outerHTML).toBe(
      '<figure data-pdf-image="img1" data-side="right" style="width: 100%;"><img alt="море.png"><figcaption>море.png</figcaption></figure>',
    );
    const plain = renderPdfNode({ type: "image", attrs: { attachmentId: "img2", widthPercent: 42.5, layout: "float" } });
    expect((plain as HTMLElement).outerHTML).toBe('<figure data-pdf-image="img2" data-side="block" style="width: 42.5%;"><img alt=""></figure>');
  });

  const cell = (type: string, attrs: Record<string, unknown> = {}): DocNode => ({ type, attrs, content: [paragraph(text(type))] });
  const table = (...rows: DocNode[][]): DocNode => ({ type: "table", content: rows.map((content) => ({ type: "tableRow", content })) });

  it("puts a first row of header cells into a thead and sizes the columns from it", () => {
    const rendered = renderPdfNode(
      table([cell("tableHeader", { colspan: 2, colwidth: [120] }), cell("tableHeader")], [cell("tableCell"), cell("tableCell"), cell("tableCell")]),
    ) as HTMLTableElement;
    expect(Array.from(rendered.children).map((child) => child.tagName)).toEqual(["COLGROUP", "THEAD", "TBODY"]);
    const widths = Array.from(rendered.querySelectorAll("col")).map((col) => parseFloat(col.style.width));
    expect(widths.map((width) => width.toFixed(2))).toEqual([(120 / 320) * 100, (100 / 320) * 100, (100 / 320) * 100].map((w) => w.toFixed(2)));
    expect(rendered.querySelector("th")?.getAttribute("colspan")).toBe("2");
  });

  it("keeps a first row with a plain cell among the header cells in the body", () => {
    const rendered = renderPdfNode(table([cell("tableHeader"), cell("tableCell")], [cell("tableCell"), cell("tableCell")])) as HTMLTableElement;
    expect(rendered.querySelector("thead")).toBeNull();
    expect(rendered.querySelectorAll("tbody > tr")).toHaveLength(2);
  });

  it.each([
    [[{ type: "tableCell", attrs: { colspan: 2, colwidth: [120] } }], [120, 100]],
    [[{ type: "tableCell", attrs: { colwidth: [-5] } }, { type: "tableCell", attrs: { colspan: "x" } }], [100, 100]],
    [[{ type: "tableCell", attrs: { colwidth: [Number.NaN] } }], [100]],
  ])("gives one width per spanned column %#", (cells, widths) => {
    expect(columnWidths({ type: "tableRow", content: cells as DocNode[] })).toEqual(widths);
  });
});
