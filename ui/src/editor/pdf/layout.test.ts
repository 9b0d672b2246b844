import { describe, expect, it } from "vitest";
import { fittedFigureWidth, isStandaloneWidth, layoutPdfArticle, pdfPageHeightPx, pdfPageWidthPx, type Measure } from "./layout";

describe("figure decisions", () => {
  it("has the A4 text column less 18 mm margins", () => {
    expect(pdfPageWidthPx).toBeCloseTo(657.64, 2);
    expect(pdfPageHeightPx).toBeCloseTo(986.46, 2);
  });

  it.each([
    // figure width, standalone: the column beside it must stay 45 mm (170.08 px) wide
    [500, true],
    [469.5, false],
    [469.6, true],
    [200, false],
  ])("a figure %d px wide is standalone: %s", (width, standalone) => {
    expect(isStandaloneWidth(width)).toBe(standalone);
  });

  it("narrows a picture taller than the page so that it and its caption fit one page", () => {
    // 2000 px tall at 600 px wide, caption 20 px: allowed 986.46 - 20 - 36.
    const width = fittedFigureWidth(2000, 20, 1200, 4000);
    expect(width).toBeCloseTo(((pdfPageHeightPx - 56) * 1200) / 4000, 6);
    expect(fittedFigureWidth(900, 20, 1200, 4000)).toBeNull();
  });
});

/** An article whose boxes are given by the test, keyed by the element's data-box name. */
function article(markup: string, boxes: Record<string, Partial<ReturnType<Measure>>>) {
  const element = document.createElement("article");
  element.innerHTML = `<div class="pdf-body">${markup}</div>`;
  const measure: Measure = (node) => {
    const box = boxes[node.getAttribute("data-box") ?? ""] ?? {};
    const top = box.top ?? 0;
    const height = box.height ?? (box.bottom ?? top) - top;
    return { top, bottom: box.bottom ?? top + height, width: box.width ?? 0, height };
  };
  return { element, measure };
}

describe("layoutPdfArticle", () => {
  it("groups a floated picture with the blocks that start beside it, stopping at blocks that cannot float", () => {
    const { element, measure } = article(
      '<figure data-side="left" data-box="f"><img></figure><p data-box="a">a</p><p data-box="b">b</p><table data-box="t"></table><p data-box="c">c</p>',
      { f: { top: 0, bottom: 300, width: 250 }, a: { top: 0 }, b: { top: 200 }, t: { top: 250 }, c: { top: 260 } },
    );
    layoutPdfArticle(element, measure);
    const body = element.querySelector(".pdf-body")!;
    expect(Array.from(body.children).map((child) => child.className || child.tagName)).toEqual(["pdf-float-group pdf-keep", "TABLE", "P"]);
    expect(Array.from(body.children[0].children).map((child) => child.getAttribute("data-box"))).toEqual(["f", "a", "b"]);
  });

  it("leaves standalone and block pictures in the flow and stops a group at the first block below the picture", () => {
    const { element, measure } = article(
      '<figure data-side="right" data-box="wide"><img></figure><p data-box="a">a</p>' +
        '<figure data-side="block" data-box="block"><img></figure><p data-box="b">b</p>' +
        '<figure data-side="left" data-box="f"><img></figure><p data-box="c">c</p><p data-box="d">d</p>',
      { wide: { width: 500, bottom: 300 }, a: { top: 0 }, block: { width: 100 }, f: { top: 400, bottom: 500, width: 200 }, c: { top: 400 }, d: { top: 500 } },
    );
    layoutPdfArticle(element, measure);
    expect(element.querySelector('[data-box="wide"]')!.getAttribute("data-standalone")).toBe("true");
    const groups = element.querySelectorAll(".pdf-float-group");
    expect(groups).toHaveLength(1);
    expect(Array.from(groups[0].children).map((child) => child.getAttribute("data-box"))).toEqual(["f", "c"]);
  });

  it("keeps a group higher than a page breakable", () => {
    const { element, measure } = article('<figure data-side="left" data-box="f"><img></figure><p data-box="a">a</p>', {
      f: { top: 0, bottom: 900, width: 200 },
      a: { top: 0, height: 2000 },
    });
    const tall: Measure = (node) =>
      node.classList.contains("pdf-float-group") ? { top: 0, bottom: 2000, width: 600, height: 2000 } : measure(node);
    layoutPdfArticle(element, tall);
    expect(element.querySelector(".pdf-float-group")!.classList.contains("pdf-keep")).toBe(false);
  });

  it("keeps each run of headings with the block after it, and marks short list items, rows and quotes", () => {
    const { element, measure } = article(
      '<h2 data-box="h">H</h2><h3>S</h3><p>first</p><p>second</p><ul><li data-box="short">a</li><li data-box="long">b</li></ul><h2>last</h2>',
      { h: { height: 40 }, short: { height: 30 }, long: { height: 1200 } },
    );
    layoutPdfArticle(element, measure);
    const body = element.querySelector(".pdf-body")!;
    expect(Array.from(body.children).map((child) => child.className || child.tagName)).toEqual(["pdf-heading-group pdf-keep", "P", "UL", "H2"]);
    expect(body.children[0].textContent).toBe("HSfirst");
    expect(element.querySelector('[data-box="short"]')!.className).toBe("pdf-keep");
    expect(element.querySelector('[data-box="long"]')!.className).toBe("");
  });

  it.each([
    ["one empty paragraph after a picture", '<figure data-side="block"><img></figure><p><br></p>', ["FIGURE"]],
    ["several blank blocks", "<p>text</p><p><br></p><h2></h2><p><br><br></p>", ["P"]],
    ["a blank paragraph between blocks stays", "<p>a</p><p><br></p><p>b</p>", ["P", "P", "P"]],
    ["a last paragraph with text stays", "<table></table><p>end</p>", ["TABLE", "P"]],
    ["a last paragraph of spaces stays", "<p>a</p><p> </p>", ["P", "P"]],
    ["an empty document keeps nothing", "<p><br></p>", []],
  ])("leaves out the blank blocks at the end: %s", (_name, markup, kept) => {
    const { element, measure } = article(markup, {});
    layoutPdfArticle(element, measure);
    expect(Array.from(element.querySelector(".pdf-body")!.children).map((child) => child.tagName)).toEqual(kept);
  });
});
