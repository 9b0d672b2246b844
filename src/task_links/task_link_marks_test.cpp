/*
 * Builds small JSON documents from text, passes them to the functions that collect, strip and read
 * task-link marks, and compares the results as plain strings. The helpers nest: a mark goes into a
 * text node, text nodes into a paragraph, paragraphs into a doc. Expected documents mostly come
 * from the same helpers, so a check covers key order and number form as well as content. The last
 * test runs all three operations on one very deep tree.
 */
#include "task_links/task_link_marks.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

namespace odl::task_links {
namespace {

// kX sorts before kY byte by byte; the test of id order relies on that.
constexpr const char* kX = "11111111-1111-4111-8111-111111111111";
constexpr const char* kY = "22222222-2222-4222-8222-222222222222";

// Text that does not parse records a failure and yields a default value, so the calling test goes
// on instead of stopping here.
json::Value parsed(const std::string& text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : json::Value();
}

std::string link(const char* id) {
  return std::string(R"({"type":"taskLink","attrs":{"fragmentId":")") + id + "\"}}";
}

std::string text_node(const std::string& text, const std::string& marks = "") {
  std::string node = R"({"type":"text","text":")" + text + "\"";
  if (!marks.empty()) node += R"(,"marks":[)" + marks + "]";
  return node + "}";
}

std::string paragraph(const std::string& children) {
  return R"({"type":"paragraph","content":[)" + children + "]}";
}

std::string doc(const std::string& children) {
  return R"({"type":"doc","content":[)" + children + "]}";
}

// The ids joined with ",", or the refusal.
std::string ids_of(const std::string& document) {
  // Ids and refusals share one string: an empty result means that the document was accepted and
  // carries no ids.
  Result<FragmentIds> ids = collect_fragment_ids(parsed(document));
  if (!ids.ok()) return ids.error();
  std::string out;
  for (const std::string& id : *ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

// Together the rows fix the order of the tests on one mark: fragmentId must be a string, then a
// well-formed identifier, and only then must the node be a text node with non-empty text. So a
// malformed id on a paragraph reports the id, while a good id on a paragraph reports the area. A
// second link on one node is refused even when it repeats the same id.
TEST(CollectFragmentIds, MarkRules) {
  struct Case {
    std::string document;
    std::string expected;
  };
  // Missing attrs and a numeric id share one refusal; a string that is not a UUID has its own.
  const std::string bad_attrs = R"({"type":"taskLink"})";
  const std::string numeric = R"({"type":"taskLink","attrs":{"fragmentId":7}})";
  const std::string not_uuid = R"({"type":"taskLink","attrs":{"fragmentId":"fragment-1"}})";
  const Case cases[] = {
      {doc(paragraph(text_node("a"))), ""},
      {doc(paragraph(text_node("a", link(kX)))), kX},
      {doc(R"({"type":"paragraph","marks":[)" + link(kX) + "]}"), "Неверная связанная область"},
      {doc(paragraph(text_node("", link(kX)))), "Неверная связанная область"},
      {doc(paragraph(R"({"type":"text","marks":[)" + link(kX) + "]}")),
       "Неверная связанная область"},
      {doc(paragraph(R"({"type":"text","text":5,"marks":[)" + link(kX) + "]}")),
       "Неверная связанная область"},
      {doc(paragraph(text_node("a", link(kX) + "," + link(kX)))), "Неверная связанная область"},
      {doc(paragraph(text_node("a", link(kX) + "," + link(kY)))), "Неверная связанная область"},
      {doc(paragraph(text_node("a", bad_attrs))), "Неверная связь"},
      {doc(paragraph(text_node("a", numeric))), "Неверная связь"},
      {doc(paragraph(text_node("a", R"({"type":"taskLink","attrs":[]})"))), "Неверная связь"},
      // The fragmentId test comes before the node test.
      {doc(R"({"type":"paragraph","marks":[)" + bad_attrs + "]}"), "Неверная связь"},
      {doc(R"({"type":"paragraph","marks":[)" + numeric + "]}"), "Неверная связь"},
      {doc(paragraph(text_node("a", not_uuid))), "Неверный идентификатор"},
      {doc(R"({"type":"paragraph","marks":[)" + not_uuid + "]}"), "Неверный идентификатор"},
      // Other marks, and marks or content that are not arrays, are passed over.
      {doc(paragraph(text_node("a", R"({"type":"bold"},"x",{"type":"TaskLink"})"))), ""},
      {doc(R"({"type":"paragraph","marks":{"type":"taskLink"},"content":{"x":1}})"), ""},
      {R"("not a node")", ""},
      // First failure in pre-order, a node's marks before its children.
      {doc(paragraph(text_node("a", not_uuid)) + "," + paragraph(text_node("b", bad_attrs))),
       "Неверный идентификатор"},
      {doc(R"({"type":"paragraph","marks":[)" + numeric + R"(],"content":[)" +
           text_node("a", not_uuid) + "]}"),
       "Неверная связь"},
  };
  for (const Case& c : cases) EXPECT_EQ(ids_of(c.document), c.expected) << c.document;
}

// An id found on several nodes is returned once. In the second document kY is met first, yet kX
// leads the result, because the order is that of the bytes and not of the document.
TEST(CollectFragmentIds, OneIdPerFragmentInByteOrder) {
  // A fragment over a bold word and a plain word of one paragraph.
  EXPECT_EQ(ids_of(doc(paragraph(text_node("bold", R"({"type":"bold"},)" + link(kY)) + "," +
                                 text_node(" plain", link(kY))))),
            kY);
  // A fragment over two paragraphs, and a second fragment before it.
  EXPECT_EQ(ids_of(doc(paragraph(text_node("one", link(kY))) + "," +
                       paragraph(text_node("two", link(kY)) + "," + text_node("three", link(kX))))),
            std::string(kX) + "," + kY);
}

// Keeps a copy from before the call to show that stripping works on its own value. The result is
// returned as written JSON, so the callers also check key order, and 1 against 1.0.
std::string stripped(const std::string& document, const char* id) {
  const json::Value input = parsed(document);
  const json::Value before = input;
  json::Value out = strip_task_link_marks(input, id);
  EXPECT_EQ(input, before);  // the input is left unchanged
  return json::write(out);
}

TEST(StripTaskLinkMarks, RemovesTheFragmentAndMergesText) {
  // Once "world" loses its only mark, both nodes are unmarked and become one.
  EXPECT_EQ(stripped(doc(paragraph(text_node("Hello ") + "," + text_node("world", link(kX)))), kX),
            doc(paragraph(text_node("Hello world"))));
  // "A" keeps bold after losing the link, which makes its marks equal to those of "B", so the two
  // merge. The comparison must therefore use the marks left after removal. In the next case "b"
  // comes out with no "marks" key at all: a list that becomes empty is dropped.
  EXPECT_EQ(stripped(doc(paragraph(text_node("A", R"({"type":"bold"},)" + link(kX)) + "," +
                                   text_node("B", R"({"type":"bold"})"))),
                     kX),
            doc(paragraph(text_node("AB", R"({"type":"bold"})"))));
  // Another fragment's marks stay, and so does text that differs in marks.
  EXPECT_EQ(stripped(doc(paragraph(text_node("a", link(kY)) + "," + text_node("b", link(kX)))), kX),
            doc(paragraph(text_node("a", link(kY)) + "," + text_node("b"))));
}

// Neighbours merge only when their mark lists agree item by item. Bold then italic is not italic
// then bold, so the document comes back unchanged.
TEST(StripTaskLinkMarks, MarkOrderCounts) {
  const std::string document =
      doc(paragraph(text_node("a", R"({"type":"bold"},{"type":"italic"})") + "," +
                    text_node("b", R"({"type":"italic"},{"type":"bold"})")));
  EXPECT_EQ(stripped(document, kX), document);
  // Marks compare by kind: 1 and 1.0 differ.
  const std::string numbers =
      doc(paragraph(R"({"type":"text","text":"a","marks":[{"type":"x","attrs":{"n":1}}]},)"
                    R"({"type":"text","text":"b","marks":[{"type":"x","attrs":{"n":1.0}}]})"));
  EXPECT_EQ(stripped(numbers, kX), numbers);
}

// None of these documents carries kX, yet neighbouring text is still merged. In the first, the
// empty marks array of "a" counts as no marks, so a, b and c become "abc"; the hard break keeps
// "d" apart.
TEST(StripTaskLinkMarks, NormalisesEvenWithoutTheFragment) {
  EXPECT_EQ(
      stripped(doc(paragraph(R"({"type":"text","text":"a","marks":[]},)" + text_node("b") + "," +
                             text_node("c") + R"(,{"type":"hardBreak"},)" + text_node("d"))),
               kX),
      doc(paragraph(text_node("abc") + R"(,{"type":"hardBreak"},)" + text_node("d"))));
  // Runs anywhere in the tree, at any depth.
  EXPECT_EQ(stripped(R"({"type":"doc","content":[{"type":"blockquote","content":[)" +
                         paragraph(text_node("x") + "," + text_node("y")) + "]}]}",
                     kX),
            R"({"type":"doc","content":[{"type":"blockquote","content":[)" +
                paragraph(text_node("xy")) + "]}]}");
  // A missing "marks" and a null one are equal; the first node keeps its keys and its place.
  EXPECT_EQ(
      stripped(
          doc(paragraph(
              R"({"text":"a","type":"text","id":1},{"type":"text","marks":null,"text":"b","id":2})")),
          kX),
      doc(paragraph(R"({"text":"ab","type":"text","id":1})")));
  // A "text" that is missing or not a string counts as empty.
  EXPECT_EQ(
      stripped(
          doc(paragraph(R"({"type":"text"},{"type":"text","text":7},{"type":"text","text":"z"})")),
          kX),
      doc(paragraph(R"({"type":"text","text":"z"})")));
  // Marks that are not an array, and other nodes, are left as they are.
  EXPECT_EQ(stripped(R"({"type":"doc","marks":5,"content":[1,"s",null]})", kX),
            R"({"type":"doc","marks":5,"content":[1,"s",null]})");
}

// A refusal is wrapped in "(refused: ...)" so that it cannot pass for a title with the same words.
std::string title_of(const std::string& document, const char* id) {
  Result<std::string> title = fragment_task_title(parsed(document), id);
  return title.ok() ? *title : "(refused: " + title.error() + ")";
}

// The end of a paragraph and a hard break both separate words, so marked text from two blocks does
// not run together. Unmarked neighbours such as "Начало " add nothing.
TEST(FragmentTaskTitle, CollapsesTheMarkedText) {
  EXPECT_EQ(
      title_of(doc(paragraph(text_node("Начало ") + "," + text_node("Первая", link(kX))) + "," +
                   paragraph(text_node("вторая", link(kX)) + "," + text_node(" конец"))),
               kX),
      "Первая вторая");
  EXPECT_EQ(title_of(doc(paragraph(text_node("до", link(kX)) + R"(,{"type":"hardBreak"},)" +
                                   text_node("после", link(kX)))),
                     kX),
            "до после");
  // The parser turns the escapes into a no-break space, a tab, an ideographic space and U+FEFF.
  // All of them count as white space: runs become one space, and the ends are trimmed.
  EXPECT_EQ(title_of(doc(paragraph(text_node("\\u00a0a\\tb\\u3000\\ufeffc ", link(kX)))), kX),
            "a b c");
  // Only the fragment's own text.
  EXPECT_EQ(title_of(doc(paragraph(text_node("x", link(kY)) + "," + text_node("y", link(kX)))), kX),
            "y");
  // Text collected in document order, depth first.
  EXPECT_EQ(title_of(doc(R"({"type":"table","content":[{"type":"tableRow","content":[)"
                         R"({"type":"tableCell","content":[)" +
                         paragraph(text_node("a", link(kX))) +
                         "]},"
                         R"({"type":"tableCell","content":[)" +
                         paragraph(text_node("b", link(kX))) + "]}]}]}"),
                     kX),
            "a b");
}

// Looks at the raw text before collapsing. The function appends to the caller's string and leaves
// trailing and repeated spaces in it; making them into a title is a separate step.
TEST(FragmentTaskTitle, CollectsSpacesAroundEveryNodeWithContent) {
  std::string text;
  collect_fragment_text(
      parsed(doc(paragraph(text_node("a", link(kX))) + R"(,{"type":"paragraph","content":[]})" +
                 R"(,{"type":"hardBreak"})")),
      kX, text);
  // After the first paragraph, the empty one, the break and the doc itself.
  EXPECT_EQ(text, "a    ");
}

TEST(FragmentTaskTitle, Limits) {
  // A fragment that is absent and one that holds only white space get the same refusal.
  EXPECT_EQ(title_of(doc(paragraph(text_node("a", link(kY)))), kX),
            "(refused: Выделите текст для названия задачи)");
  EXPECT_EQ(title_of(doc(paragraph(text_node(" \\u2003 ", link(kX)))), kX),
            "(refused: Выделите текст для названия задачи)");
  // "ж" takes two bytes in UTF-8, so these 299 letters are 598 bytes; a limit of 300 counted in
  // bytes would refuse them.
  std::string letters;
  for (int i = 0; i < 299; ++i) letters += "ж";
  // 300 scalar values after collapsing: spaces around and inside count once.
  EXPECT_EQ(
      title_of(doc(paragraph(text_node("  " + letters + "  ", link(kX)) + "," + text_node("x"))),
               kX),
      letters);
  // Three spaces collapse to one: 299 + 1 + 1 = 301, one over the limit. Without the spaces, the
  // next line has exactly 300 and is accepted.
  EXPECT_EQ(title_of(doc(paragraph(text_node(letters + "   я", link(kX)))), kX),
            "(refused: Название слишком длинное)");
  EXPECT_EQ(title_of(doc(paragraph(text_node(letters + "я", link(kX)))), kX), letters + "я");
}

// With 100,000 nested blocks, a walk that used one call frame per level could exhaust the stack.
// That applies to collecting, to reading the title and to stripping, and also to destroying the
// values when the test ends.
TEST(TaskLinkMarks, HandleATreeOfAnyDepth) {
  json::Value node = parsed(paragraph(text_node("deep", link(kX)) + "," + text_node(" end")));
  for (int i = 0; i < 100000; ++i) {
    json::Value parent;
    parent.add("type", "blockquote");
    json::Array content;
    // The tree built so far is moved into its parent; copying it would repeat the whole tree at
    // every level.
    content.push_back(std::move(node));
    parent.add("content", std::move(content));
    node = std::move(parent);
  }
  Result<FragmentIds> ids = collect_fragment_ids(node);
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(*ids, FragmentIds{kX});
  // The spaces that the enclosing blocks add after the text are trimmed, and " end" is unmarked,
  // so only "deep" is left.
  EXPECT_EQ(fragment_task_title(node, kX).value(), "deep");

  json::Value out = strip_task_link_marks(node, kX);
  const json::Value* inner = &out;
  // Goes down by a loop, one only child per level, and writes just the innermost paragraph, so the
  // check does not need the writer to handle the full depth. `inner` points into `out`, which must
  // stay alive and unchanged.
  for (int i = 0; i < 100000; ++i) inner = &inner->find("content")->as_array()[0];
  EXPECT_EQ(json::write(*inner), paragraph(text_node("deep end")));
}

}  // namespace
}  // namespace odl::task_links
