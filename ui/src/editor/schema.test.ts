// The editor's schema against the document model the back end accepts: the
// 20 node and 8 mark types, every attribute with its default, and the JSON
// that goes out unchanged from what came in.
import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import type { DocNode } from "../core/records";
import { doc, docJSON, dropEditor, makeEditor, paragraph } from "./editorTestKit";

let editors: Editor[] = [];
function open(content: DocNode | string, editable = true): Editor {
  const editor = makeEditor(content, editable);
  editors.push(editor);
  return editor;
}
afterEach(() => {
  editors.forEach(dropEditor);
  editors = [];
});

const cellDefaults = { colspan: 1, rowspan: 1, colwidth: null, align: null };

const nodeDefaults: Record<string, Record<string, unknown>> = {
  doc: {},
  paragraph: {},
  text: {},
  heading: { level: 1 },
  blockquote: {},
  bulletList: {},
  orderedList: { start: 1, type: null },
  listItem: {},
  taskList: {},
  taskItem: { checked: false },
  codeBlock: { language: null },
  hardBreak: {},
  horizontalRule: {},
  table: {},
  tableRow: {},
  tableCell: cellDefaults,
  tableHeader: cellDefaults,
  timestampDivider: { date: null },
  image: { attachmentId: "", name: "", size: 0, mime: "", widthPercent: 100, layout: "block" },
  attachment: { attachmentId: "", name: "", size: 0, mime: "" },
};

const markDefaults: Record<string, Record<string, unknown>> = {
  bold: {},
  italic: {},
  strike: {},
  underline: {},
  code: {},
  link: { href: null, target: "_blank", rel: "noopener noreferrer", class: null, title: null },
  highlight: { color: "lavender" },
  taskLink: { fragmentId: null },
};

function defaultsOf(types: Record<string, { spec: { attrs?: Record<string, { default?: unknown }> } }>) {
  return Object.fromEntries(
    Object.entries(types).map(([name, type]) => [
      name,
      Object.fromEntries(Object.entries(type.spec.attrs ?? {}).map(([key, attr]) => [key, attr.default])),
    ]),
  );
}

describe("the schema", () => {
  it("has exactly the 20 node types and 8 mark types of the document model, with their defaults", () => {
    const { schema } = open(doc(paragraph()));
    expect(defaultsOf(schema.nodes)).toEqual(nodeDefaults);
    expect(defaultsOf(schema.marks)).toEqual(markDefaults);
  });

  it("gives the page's own nodes and marks their properties", () => {
    const { schema } = open(doc(paragraph()));
    const divider = schema.nodes.timestampDivider.spec;
    expect([divider.atom, divider.selectable, divider.draggable, divider.group]).toEqual([true, true, true, "block"]);
    const image = schema.nodes.image.spec;
    expect([image.atom, image.draggable, image.group]).toEqual([true, false, "block"]);
    const attachment = schema.nodes.attachment.spec;
    expect([attachment.atom, attachment.draggable, attachment.group]).toEqual([true, true, "block"]);
    expect(schema.marks.highlight.spec.inclusive).toBe(false);
    expect(schema.marks.taskLink.spec.inclusive).toBe(false);
    expect(schema.marks.link.spec.inclusive).toBe(false);
    // Nested check-list items: a paragraph, then any blocks.
    expect(schema.nodes.taskItem.spec.content).toBe("paragraph block*");
  });

  it("limits headings to three levels and links nothing while typing", () => {
    const editor = open(doc(paragraph("x")));
    expect(editor.commands.setHeading({ level: 4 as 1 })).toBe(false);
    expect(editor.commands.setHeading({ level: 3 })).toBe(true);
    editor.commands.insertContentAt(editor.state.doc.content.size - 1, " https://example.com ");
    expect(JSON.stringify(docJSON(editor))).not.toContain('"link"');
  });

  it("writes every attribute with its default into the JSON", () => {
    const editor = open({
      type: "doc",
      content: [
        { type: "heading", content: [{ type: "text", text: "h" }] },
        { type: "orderedList", content: [{ type: "listItem", content: [paragraph("o")] }] },
        { type: "taskList", content: [{ type: "taskItem", content: [paragraph("t")] }] },
        { type: "codeBlock", content: [{ type: "text", text: "c" }] },
        {
          type: "table",
          content: [{ type: "tableRow", content: [{ type: "tableHeader", content: [paragraph()] }, { type: "tableCell", content: [paragraph()] }] }],
        },
        { type: "timestampDivider", attrs: { date: "2024-02-29" } },
        { type: "image" },
        { type: "attachment" },
        { type: "paragraph", content: [{ type: "text", text: "l", marks: [{ type: "link", attrs: { href: "https://a.example/" } }, { type: "taskLink" }, { type: "highlight" }] }] },
      ],
    });
    const json = docJSON(editor);
    const content = json.content ?? [];
    expect(content[0].attrs).toEqual({ level: 1 });
    expect(content[1].attrs).toEqual({ start: 1, type: null });
    expect(content[2].content?.[0].attrs).toEqual({ checked: false });
    expect(content[3].attrs).toEqual({ language: null });
    expect(content[4].content?.[0].content?.map((cell) => cell.attrs)).toEqual([cellDefaults, cellDefaults]);
    expect(content[6].attrs).toEqual(nodeDefaults.image);
    expect(content[7].attrs).toEqual(nodeDefaults.attachment);
    expect(content[8].content?.[0].marks).toEqual([
      { type: "link", attrs: { ...markDefaults.link, href: "https://a.example/" } },
      { type: "taskLink", attrs: { fragmentId: null } },
      { type: "highlight", attrs: { color: "lavender" } },
    ]);
    expect(content[0]).not.toHaveProperty("marks");
  });
});

/** A document with every node and mark type, attributes away from their defaults. */
const everything: DocNode = {
  type: "doc",
  content: [
    { type: "heading", attrs: { level: 3 }, content: [{ type: "text", text: "Заголовок" }] },
    {
      type: "paragraph",
      content: [
        {
          type: "text",
          marks: [
            { type: "link", attrs: { href: "https://example.com/a b", target: "_blank", rel: "noopener noreferrer", class: null, title: null } },
            { type: "bold" },
          ],
          text: "ссылка",
        },
        { type: "text", text: " и " },
        { type: "text", marks: [{ type: "taskLink", attrs: { fragmentId: "6f1c2a40-7a3e-4d2b-9a55-0c7b8f3e2d11" } }], text: "задача" },
        { type: "hardBreak" },
        {
          type: "text",
          marks: [{ type: "italic" }, { type: "strike" }, { type: "underline" }, { type: "highlight", attrs: { color: "pink" } }],
          text: "маркер",
        },
        { type: "text", marks: [{ type: "code" }], text: "code()" },
      ],
    },
    { type: "blockquote", content: [paragraph("цитата")] },
    { type: "bulletList", content: [{ type: "listItem", content: [paragraph("один"), { type: "bulletList", content: [{ type: "listItem", content: [paragraph("два")] }] }] }] },
    { type: "orderedList", attrs: { start: 3, type: "a" }, content: [{ type: "listItem", content: [paragraph("три")] }] },
    {
      type: "taskList",
      content: [
        {
          type: "taskItem",
          attrs: { checked: true },
          content: [paragraph("сделано"), { type: "taskList", content: [{ type: "taskItem", attrs: { checked: false }, content: [paragraph("вложено")] }] }],
        },
      ],
    },
    { type: "codeBlock", attrs: { language: "ts" }, content: [{ type: "text", text: "const a = 1;" }] },
    { type: "horizontalRule" },
    {
      type: "table",
      content: [
        {
          type: "tableRow",
          content: [
            { type: "tableHeader", attrs: { colspan: 1, rowspan: 1, colwidth: [140], align: "center" }, content: [paragraph("А")] },
            { type: "tableHeader", attrs: { colspan: 1, rowspan: 1, colwidth: null, align: null }, content: [paragraph("Б")] },
          ],
        },
        {
          type: "tableRow",
          content: [
            { type: "tableCell", attrs: { colspan: 2, rowspan: 1, colwidth: [140, 90], align: null }, content: [paragraph("В")] },
          ],
        },
      ],
    },
    { type: "timestampDivider", attrs: { date: "2024-02-29" } },
    {
      type: "image",
      attrs: { attachmentId: "0b6c1e2a-3d4f-4a5b-8c7d-9e0f1a2b3c4d", name: "фото.png", size: 20480, mime: "image/png", widthPercent: 42.5, layout: "right" },
    },
    {
      type: "attachment",
      attrs: { attachmentId: "1c7d2f3b-4e5a-4b6c-9d8e-0f1a2b3c4d5e", name: "отчёт.pdf", size: 1025, mime: "application/pdf" },
    },
    paragraph(),
  ],
};

describe("a document in the editor", () => {
  it("goes out as exactly the JSON that came in, for every node and mark type", () => {
    expect(docJSON(open(everything))).toEqual(everything);
  });

  it("stays unchanged through a change and its undo", () => {
    const editor = open(everything);
    editor.commands.insertContentAt(1, "x");
    expect(docJSON(editor)).not.toEqual(everything);
    editor.commands.undo();
    expect(docJSON(editor)).toEqual(everything);
  });

  it("uses every node and mark type of the model", () => {
    const nodes = new Set<string>();
    const marks = new Set<string>();
    const walk = (node: DocNode) => {
      nodes.add(node.type);
      node.marks?.forEach((mark) => marks.add(mark.type));
      node.content?.forEach(walk);
    };
    walk(everything);
    expect([...nodes].sort()).toEqual(Object.keys(nodeDefaults).sort());
    expect([...marks].sort()).toEqual(Object.keys(markDefaults).sort());
  });

  it("gets an empty paragraph after a last table, picture or divider on the first transaction", () => {
    for (const last of [everything.content![8], everything.content![9], everything.content![10]]) {
      const editor = open(doc(paragraph("a"), last));
      expect(docJSON(editor).content).toHaveLength(2);
      editor.view.dispatch(editor.state.tr);
      expect(docJSON(editor).content?.at(-1)).toEqual(paragraph());
    }
  });
});

describe("HTML forms of the page's own nodes and marks", () => {
  it("renders a divider with its time and parses it back", () => {
    const editor = open(doc(paragraph("a"), { type: "timestampDivider", attrs: { date: "2024-02-29" } }, paragraph()));
    const html = editor.getHTML();
    expect(html).toContain(
      '<div data-timestamp-date="2024-02-29" class="timestamp-divider" contenteditable="false"><time datetime="2024-02-29">29.02.2024</time><span aria-hidden="true"></span></div>',
    );
    const copy = open(html);
    expect(docJSON(copy)).toEqual(docJSON(editor));
    expect(copy.getText({ blockSeparator: "|" })).toBe("a|29.02.2024|");
  });

  it("takes only elements with a real date as dividers", () => {
    const editor = open('<div data-timestamp-date="2023-02-29"><time>29.02.2023</time></div><div data-timestamp-date="2024-01-31"></div>');
    const types = (docJSON(editor).content ?? []).map((node) => [node.type, node.attrs?.date]);
    expect(types).toEqual([
      ["paragraph", undefined],
      ["timestampDivider", "2024-01-31"],
    ]);
    expect(editor.getText()).toContain("29.02.2023");
  });

  it.each([
    ['<mark data-highlight="pink">m</mark>', "pink"],
    ["<mark>m</mark>", "lavender"],
    ['<mark data-highlight="Pink">m</mark>', "lavender"],
    ['<mark data-highlight="#f0d3e0">m</mark>', "lavender"],
  ])("parses %s as a %s highlight", (html, color) => {
    const editor = open(`<p>${html}</p>`);
    expect(docJSON(editor).content?.[0].content?.[0].marks).toEqual([{ type: "highlight", attrs: { color } }]);
  });

  it("renders a highlight colour outside the four as lavender", () => {
    const editor = open(doc({ type: "paragraph", content: [{ type: "text", text: "m", marks: [{ type: "highlight", attrs: { color: "red" } }] }] }));
    expect(editor.getHTML()).toBe('<p><mark data-highlight="lavender">m</mark></p>');
  });

  it("never makes pictures, file cards or task links from HTML", () => {
    const editor = open(
      '<div data-attachment="image" attachmentid="0b6c1e2a-3d4f-4a5b-8c7d-9e0f1a2b3c4d"></div><p><span data-task-fragment="x">t</span><img src="https://example.com/a.png"></p>',
    );
    const json = JSON.stringify(docJSON(editor));
    expect(json).not.toContain('"image"');
    expect(json).not.toContain('"attachment"');
    expect(json).not.toContain("taskLink");
  });

  it("renders links with the configured attributes and keeps a link's own title", () => {
    const editor = open(
      doc({
        type: "paragraph",
        content: [
          { type: "text", text: "a", marks: [{ type: "link", attrs: { href: "https://a.example/" } }] },
          { type: "text", text: "b", marks: [{ type: "link", attrs: { href: "https://b.example/", title: "B" } }] },
        ],
      }),
    );
    const links = editor.view.dom.querySelectorAll("a");
    expect([...links].map((link) => [link.getAttribute("href"), link.title, link.target, link.rel, link.getAttribute("tabindex")])).toEqual([
      ["https://a.example/", "Открыть ссылку", "_blank", "noopener noreferrer", "0"],
      ["https://b.example/", "B", "_blank", "noopener noreferrer", "0"],
    ]);
  });

  it("labels check-list boxes with the item's first line", () => {
    const editor = open(
      doc({
        type: "taskList",
        content: [
          { type: "taskItem", content: [paragraph("Купить хлеб")] },
          { type: "taskItem", content: [paragraph()] },
        ],
      }),
    );
    const items = [...editor.view.dom.querySelectorAll("li")];
    expect(items.map((item) => item.getAttribute("data-type"))).toEqual(["taskItem", "taskItem"]);
    expect(items.map((item) => item.querySelector("input")?.getAttribute("aria-label"))).toEqual([
      "Пункт чек-листа: Купить хлеб",
      "Пункт чек-листа: Новый пункт",
    ]);
  });
});
