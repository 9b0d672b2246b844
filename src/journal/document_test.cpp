/*
 * Pins the document rules with tables of JSON texts and the exact message each one must give.
 * Table cases pass through small string helpers that wrap a node in a doc, parse it and turn the
 * validation result into one comparable string. Trees too deep or too wide to write out are built
 * directly as JSON values. The later tests cover links, highlight names and text extraction,
 * including input that validation would refuse.
 */
#include "journal/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"

namespace odl::journal {
namespace {

using Ids = std::vector<std::string>;

// Two ids that differ just in the last digit, so a test can tell which node an id came from.
constexpr const char* kId1 = "0b7e2a52-7b0e-4f0c-9d55-1f7f7f0a0001";
constexpr const char* kId2 = "0b7e2a52-7b0e-4f0c-9d55-1f7f7f0a0002";

// A parse failure is recorded here, and the empty value then goes on to the check, so a broken
// test text is reported together with its content.
json::Value parsed(const std::string& text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : json::Value();
}

// "" when the document passes, otherwise its refusal.
std::string outcome(const json::Value& document) {
  Result<Ids> ids = validate_document(document);
  return ids.ok() ? "" : ids.error();
}

// Table cases run the parser and the rules together; the overload above serves trees built in
// code.
std::string outcome(const std::string& text) { return outcome(parsed(text)); }

// A doc holding `node` as its only child.
std::string in_doc(const std::string& node) { return R"({"type":"doc","content":[)" + node + "]}"; }

// `attrs` is the complete JSON value, braces included, so a case can also pass an empty object.
std::string image(const std::string& attrs) { return R"({"type":"image","attrs":)" + attrs + "}"; }

// `more` goes inside the attributes object after the id, so when it is given it has to begin with
// a comma, as in ,"src":null.
std::string with_id(const std::string& more) {
  return std::string(R"({"attachmentId":")") + kId1 + "\"" + more + "}";
}

struct Case {
  std::string document;
  std::string expected;  // "" for a document that passes
};

// EXPECT lets the table run on after a mismatch, and the printed document identifies the failing
// case.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(outcome(c.document), c.expected) << c.document;
}

// An array, a bare string and an object with a wrong or missing type share one message, which is
// also the one for excess size. A doc without content is accepted.
TEST(ValidateDocument, RootMustBeADocObject) {
  expect_cases({
      {R"([])", "Неверный или слишком большой документ"},
      {R"("doc")", "Неверный или слишком большой документ"},
      {R"({})", "Неверный или слишком большой документ"},
      {R"({"type":"paragraph"})", "Неверный или слишком большой документ"},
      {R"({"type":["doc"]})", "Неверный или слишком большой документ"},
      {R"({"type":"doc"})", ""},
  });
  // outcome drops the list of ids, so this checks separately that a document without attachments
  // gives an empty one.
  EXPECT_EQ(validate_document(parsed(R"({"type":"doc"})")).value(), Ids{});
}

// Two messages are told apart: a node that is no object or has no string type is a bad block,
// while a string type outside the list, even one that differs just in case, is an unknown type.
TEST(ValidateDocument, NodeRules) {
  expect_cases({
      // Any of the 20 types anywhere, "doc" included; no parent and child rules.
      {in_doc(R"({"type":"paragraph","content":[{"type":"doc"}]})"), ""},
      {in_doc(R"({"type":"text"})"), ""},
      {in_doc(R"({"type":"heading"})"), ""},
      {in_doc(R"({"type":"tableCell","content":[{"type":"listItem"}]})"), ""},
      {in_doc(R"("text")"), "Неверный блок документа"},
      {in_doc(R"(7)"), "Неверный блок документа"},
      {in_doc(R"(null)"), "Неверный блок документа"},
      {in_doc(R"([{"type":"text"}])"), "Неверный блок документа"},
      {in_doc(R"({"text":"no type"})"), "Неверный блок документа"},
      {in_doc(R"({"type":3})"), "Неверный блок документа"},
      {in_doc(R"({"type":"video"})"), "Неизвестный тип блока"},
      {in_doc(R"({"type":"Paragraph"})"), "Неизвестный тип блока"},
      // A content or marks value that is not an array is ignored.
      {in_doc(R"({"type":"paragraph","content":{"type":"video"}})"), ""},
      {in_doc(R"({"type":"text","text":"x","marks":{"type":"blink"}})"), ""},
      // Unknown attributes are carried as they are.
      {in_doc(R"({"type":"heading","attrs":{"level":"huge","extra":[1]}})"), ""},
  });
}

// The leap-year cases rest on the Gregorian rule: 2024 and 2000 have a 29 February, 1900 has not,
// because a century year must be divisible by 400.
TEST(ValidateDocument, DividerRules) {
  // `more` is placed after the attributes but inside the node, where the content and text keys
  // belong.
  auto divider = [](const std::string& attrs, const std::string& more = "") {
    return in_doc(R"({"type":"timestampDivider","attrs":)" + attrs + more + "}");
  };
  expect_cases({
      {divider(R"({"date":"2024-03-05"})"), ""},
      {divider(R"({"date":"2024-02-29"})"), ""},
      {divider(R"({"date":"2000-02-29"})"), ""},
      {divider(R"({"date":"2024-02-30"})"), "Неверная дата разделителя"},
      {divider(R"({"date":"1900-02-29"})"), "Неверная дата разделителя"},
      {divider(R"({"date":"05.03.2024"})"), "Неверная дата разделителя"},
      {divider(R"({"date":"2024-03-05x"})"), "Неверная дата разделителя"},
      {divider(R"({"date":" 2024-03-05"})"), "Неверная дата разделителя"},
      {divider(R"({"date":"2024-13-01"})"), "Неверная дата разделителя"},
      {divider(R"({"date":""})"), "Неверная дата разделителя"},
      {divider(R"({"date":20240305})"), "Неверная дата разделителя"},
      {divider(R"({})"), "Неверная дата разделителя"},
      {divider(R"("2024-03-05")"), "Неверная дата разделителя"},
      {in_doc(R"({"type":"timestampDivider"})"), "Неверная дата разделителя"},
      // Parses, but is not written the canonical way.
      {divider(R"({"date":"2024-3-05"})"), "Неверный разделитель даты"},
      {divider(R"({"date":"2024-03-5"})"), "Неверный разделитель даты"},
      {divider(R"({"date":"24-03-05"})"), "Неверный разделитель даты"},
      // Any content or text key at all, even null or empty.
      {divider(R"({"date":"2024-03-05"})", R"(,"content":[])"), "Неверный разделитель даты"},
      {divider(R"({"date":"2024-03-05"})", R"(,"content":null)"), "Неверный разделитель даты"},
      {divider(R"({"date":"2024-03-05"})", R"(,"text":null)"), "Неверный разделитель даты"},
      {divider(R"({"date":"2024-03-05"})", R"(,"text":"")"), "Неверный разделитель даты"},
      // The date is judged before the keys.
      {divider(R"({"date":"2024-02-30"})", R"(,"text":"")"), "Неверная дата разделителя"},
  });
}

// Both ends of the width range are tried: 0.5 and 100 pass, 0 and 100.01 do not. Null counts as
// absent for source, size and layout, but not for the id, which must be a string.
TEST(ValidateDocument, ImageAndAttachmentRules) {
  // Width 0 and layout "center" would each refuse an image; the attachment passes because these
  // rules apply to images alone.
  const std::string attachment_node =
      std::string(R"({"type":"attachment","attrs":{"attachmentId":")") + kId1 +
      R"(","widthPercent":0,"layout":"center"}})";
  expect_cases({
      {in_doc(image(with_id(""))), ""},
      {in_doc(image(with_id(R"(,"src":"")"))), ""},
      {in_doc(image(with_id(R"(,"src":null)"))), ""},
      {in_doc(image(with_id(R"(,"widthPercent":100)"))), ""},
      {in_doc(image(with_id(R"(,"widthPercent":0.5)"))), ""},
      {in_doc(image(with_id(R"(,"widthPercent":null,"layout":null)"))), ""},
      {in_doc(image(with_id(R"(,"layout":"block")"))), ""},
      {in_doc(image(with_id(R"(,"layout":"left")"))), ""},
      {in_doc(image(with_id(R"(,"layout":"right")"))), ""},
      {in_doc(R"({"type":"image"})"), "Вложение не сохранено"},
      {in_doc(image(R"({})")), "Вложение не сохранено"},
      {in_doc(image(R"({"attachmentId":null})")), "Вложение не сохранено"},
      {in_doc(image(R"({"attachmentId":42})")), "Вложение не сохранено"},
      {in_doc(image(R"({"attachmentId":"picture.png"})")), "Неверный идентификатор"},
      {in_doc(image(with_id(R"(,"src":"https://example.com/a.png")"))),
       "Внешние изображения запрещены"},
      {in_doc(image(with_id(R"(,"src":0)"))), "Внешние изображения запрещены"},
      {in_doc(image(with_id(R"(,"widthPercent":0)"))), "Неверный размер изображения"},
      {in_doc(image(with_id(R"(,"widthPercent":-1)"))), "Неверный размер изображения"},
      {in_doc(image(with_id(R"(,"widthPercent":100.01)"))), "Неверный размер изображения"},
      {in_doc(image(with_id(R"(,"widthPercent":"50")"))), "Неверный размер изображения"},
      {in_doc(image(with_id(R"(,"layout":"center")"))), "Неверное размещение изображения"},
      {in_doc(image(with_id(R"(,"layout":1)"))), "Неверное размещение изображения"},
      // The rules in their order: the id before the source, size before layout.
      {in_doc(image(R"({"src":"x","attachmentId":"bad"})")), "Неверный идентификатор"},
      {in_doc(image(with_id(R"(,"layout":"center","widthPercent":0,"src":"x")"))),
       "Внешние изображения запрещены"},
      {in_doc(image(with_id(R"(,"layout":"center","widthPercent":0)"))),
       "Неверный размер изображения"},
      // An attachment's size and layout are not examined; its source is.
      {in_doc(attachment_node), ""},
      {in_doc(std::string(R"({"type":"attachment","attrs":{"attachmentId":")") + kId1 +
              R"(","src":"file:///etc/passwd"}})"),
       "Внешние изображения запрещены"},
      {in_doc(R"({"type":"attachment","attrs":{}})"), "Вложение не сохранено"},
  });
}

// In the tab case the raw string holds a JSON escape that the parser turns into a real tab, while
// U+0085 is put in directly as UTF-8; a link may hold neither. The javascript case needs the
// raw-string delimiter j because its text contains a closing parenthesis followed by a quote.
TEST(ValidateDocument, MarkRules) {
  // `mark` is pasted into the array as it stands, so one case can hold several marks separated by
  // commas.
  auto marked = [](const std::string& mark) {
    return in_doc(R"({"type":"text","text":"x","marks":[)" + mark + "]}");
  };
  expect_cases({
      {marked(R"({"type":"bold"},{"type":"italic"},{"type":"strike"},{"type":"code"})"), ""},
      {marked(R"({"type":"underline"},{"type":"taskLink","attrs":{"fragmentId":5}})"), ""},
      {marked(R"({"type":"link","attrs":{"href":"https://example.com/a b"}})"), ""},
      {marked(R"({"type":"link","attrs":{"href":"http://example.com"}})"), ""},
      {marked(R"({"type":"link","attrs":{"href":"mailto:me@example.com"}})"), ""},
      {marked(R"({"type":"highlight","attrs":{"color":"pink"}})"), ""},
      {marked(R"({"type":"highlight","attrs":{"color":"lavender"}})"), ""},
      {marked(R"({"type":"blink"})"), "Неизвестное форматирование"},
      {marked(R"({"attrs":{}})"), "Неизвестное форматирование"},
      {marked(R"("bold")"), "Неизвестное форматирование"},
      {marked(R"({"type":1})"), "Неизвестное форматирование"},
      {marked(R"({"type":"link"})"), "Допустимы только ссылки https, http и mailto"},
      {marked(R"({"type":"link","attrs":{"href":""}})"),
       "Допустимы только ссылки https, http и mailto"},
      {marked(R"({"type":"link","attrs":{"href":7}})"),
       "Допустимы только ссылки https, http и mailto"},
      {marked(R"({"type":"link","attrs":{"href":"HTTPS://example.com"}})"),
       "Допустимы только ссылки https, http и mailto"},
      {marked(R"({"type":"link","attrs":{"href":"ftp://example.com"}})"),
       "Допустимы только ссылки https, http и mailto"},
      {marked(R"j({"type":"link","attrs":{"href":"javascript:alert(1)"}})j"),
       "Допустимы только ссылки https, http и mailto"},
      {marked(R"({"type":"link","attrs":{"href":"https://a.example/\tb"}})"),
       "Допустимы только ссылки https, http и mailto"},
      {marked("{\"type\":\"link\",\"attrs\":{\"href\":\"https://a.example/\u0085\"}}"),
       "Допустимы только ссылки https, http и mailto"},
      {marked(R"({"type":"highlight"})"), "Неверный цвет маркера"},
      {marked(R"({"type":"highlight","attrs":{"color":"Pink"}})"), "Неверный цвет маркера"},
      {marked(R"({"type":"highlight","attrs":{"color":"#f0d3e0"}})"), "Неверный цвет маркера"},
      // Marks on any node are examined, the root's too.
      {R"({"type":"doc","marks":[{"type":"blink"}]})", "Неизвестное форматирование"},
  });
}

// Each document breaks two rules, and the message shows which was met first. In the first case the
// mark deep inside the earlier paragraph wins over the unknown type after it, so one subtree is
// finished before the next sibling starts.
TEST(ValidateDocument, FirstErrorInDocumentOrderWins) {
  expect_cases({
      {R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a",)"
       R"("marks":[{"type":"blink"}]}]},{"type":"video"}]})",
       "Неизвестное форматирование"},
      // A node's own marks before its children.
      {R"({"type":"doc","content":[{"type":"paragraph","marks":[{"type":"blink"}],)"
       R"("content":[{"type":"video"}]}]})",
       "Неизвестное форматирование"},
      // A node's own rules before its marks.
      {in_doc(R"({"type":"image","marks":[{"type":"blink"}]})"), "Вложение не сохранено"},
  });
}

TEST(ValidateDocument, ListsAttachmentIdsInDocumentOrder) {
  const std::string text =
      std::string(R"({"type":"doc","content":[)") + R"({"type":"paragraph","content":[)" +
      image(with_id("")) + "]}," +
      R"({"type":"paragraph","content":[{"type":"attachment","attrs":{"attachmentId":")" + kId2 +
      R"("}}]},)" + R"({"type":"paragraph","content":[)" + image(with_id("")) + "]}]}";
  // The first id appears twice: duplicates are kept, and the list follows the nodes.
  EXPECT_EQ(validate_document(parsed(text)).value(), (Ids{kId1, kId2, kId1}));

  // As written: other text forms of a UUID are kept, not re-formatted.
  const std::string braced = "{0B7E2A52-7B0E-4F0C-9D55-1F7F7F0A0001}";
  // The braced upper-case form passes the id check and comes back unchanged, so code that compares
  // these ids must expect different spellings of one UUID.
  EXPECT_EQ(
      validate_document(parsed(in_doc(image(R"({"attachmentId":")" + braced + "\"}")))).value(),
      Ids{braced});
}

// A doc whose compact JSON is exactly `size` bytes.
std::string doc_of_size(std::size_t size) {
  // The fixed parts take 48 and 4 bytes and the rest is filled with x, one byte each. `size` must
  // be at least 52, or the unsigned subtraction below wraps around.
  const std::string head = R"({"type":"doc","content":[{"type":"text","text":")";
  const std::string tail = R"("}]})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(ValidateDocument, SizeIsMeasuredOnTheCompactForm) {
  // The limit itself passes and one byte more fails.
  EXPECT_EQ(outcome(doc_of_size(kMaxDocumentBytes)), "");
  EXPECT_EQ(outcome(doc_of_size(kMaxDocumentBytes + 1)), "Неверный или слишком большой документ");

  // White space in the text sent does not count.
  std::string spaced = doc_of_size(kMaxDocumentBytes);
  // Inserted after the opening brace, where JSON allows white space: the text is 1,000 bytes over
  // the limit, its compact form is not.
  spaced.insert(1, std::string(1000, ' '));
  EXPECT_EQ(outcome(spaced), "");

  // Numbers count as written back: 5e1 is 50.0, four bytes.
  std::string exponent = doc_of_size(kMaxDocumentBytes - std::string(R"(,"n":50.0)").size());
  // size() - 1 is the place before the last brace, so the member joins the root object.
  exponent.insert(exponent.size() - 1, R"(,"n":5e1)");
  EXPECT_EQ(outcome(exponent), "");
  // With one more byte of filler the text sent is exactly at the limit but its compact form is one
  // byte over, which shows which of the two is measured.
  std::string one_more = doc_of_size(kMaxDocumentBytes - std::string(R"(,"n":50.0)").size() + 1);
  one_more.insert(one_more.size() - 1, R"(,"n":5e1)");
  EXPECT_EQ(outcome(one_more), "Неверный или слишком большой документ");

  // Escapes count as written: a tab is two bytes.
  std::string tabbed = doc_of_size(kMaxDocumentBytes - 1);
  // Searching for "xx" finds the filler and skips the single x in "text". One x becomes the two
  // characters of the escape, which brings the document up to the limit.
  tabbed.replace(tabbed.find("xx"), 1, "\\t");
  EXPECT_EQ(outcome(tabbed), "");
}

// A chain of paragraphs whose deepest node is at `depth`.
json::Value chain(unsigned depth) {
  // Built from the deepest node outwards, without recursion. The last round, d == 1, makes the doc
  // root; a depth of 2 gives doc, paragraph, paragraph.
  json::Value node;
  node.add("type", "paragraph");
  for (unsigned d = depth; d > 0; --d) {
    json::Value parent;
    parent.add("type", d == 1 ? "doc" : "paragraph");
    json::Array content;
    content.push_back(std::move(node));  // a braced list would copy the whole chain
    parent.add("content", std::move(content));
    node = std::move(parent);
  }
  return node;
}

TEST(ValidateDocument, DepthLimit) {
  // The deepest node is at depth 32 here and at 33 in the next check, the first depth that is
  // refused.
  EXPECT_EQ(outcome(chain(kMaxDocumentDepth - 1)), "");
  EXPECT_EQ(outcome(chain(kMaxDocumentDepth)), "Документ слишком сложный");
  // Far deeper than the limit (yet within the size rule): refused at the
  // limit, without going further down.
  EXPECT_EQ(outcome(chain(100000)), "Документ слишком сложный");
}

json::Value doc_with_children(std::size_t count) {
  // Makes `count` default values; the loop turns each into an object by adding its type.
  json::Array children(count);
  for (json::Value& child : children) child.add("type", "hardBreak");
  json::Value doc;
  doc.add("type", "doc");
  doc.add("content", std::move(children));
  return doc;
}

TEST(ValidateDocument, NodeCountLimit) {
  // The root counts as well: 29,999 children make the 30,000 nodes allowed, and 30,000 children
  // are one too many.
  EXPECT_EQ(outcome(doc_with_children(kMaxDocumentNodes - 1)), "");
  EXPECT_EQ(outcome(doc_with_children(kMaxDocumentNodes)), "Документ слишком сложный");

  // The count is checked as the walk goes: a bad node after the limit is not reached.
  json::Value doc = doc_with_children(kMaxDocumentNodes);
  // The bad node would be the 30,002nd. The walk ends at the 30,001st, so the bad-block message
  // does not appear.
  doc.find("content")->as_array().emplace_back("not a node");
  EXPECT_EQ(outcome(doc), "Документ слишком сложный");
}

TEST(IsAllowedLink, Table) {
  // A bare scheme passes: the rule looks at the beginning and at the characters, not at whether
  // the address is complete.
  EXPECT_TRUE(is_allowed_link("https://"));
  EXPECT_TRUE(is_allowed_link("http://пример.рф/путь?q=1"));
  EXPECT_TRUE(is_allowed_link("mailto:someone"));
  EXPECT_TRUE(is_allowed_link("https://a b\u00a0c"));
  EXPECT_FALSE(is_allowed_link(""));
  EXPECT_FALSE(is_allowed_link("Https://example.com"));
  EXPECT_FALSE(is_allowed_link("mailto"));
  EXPECT_FALSE(is_allowed_link(" https://example.com"));
  EXPECT_FALSE(is_allowed_link(std::string("https://a\0b", 11)));
  EXPECT_FALSE(is_allowed_link("https://a\x1f"));
  // This and the next two lines try both ends of the range U+007F to U+009F and a value inside it;
  // U+00A0, right after the range, passes.
  EXPECT_FALSE(is_allowed_link("https://a\x7f"));
  EXPECT_FALSE(is_allowed_link("https://a\u0080"));
  EXPECT_FALSE(is_allowed_link("https://a\u009f"));
  EXPECT_TRUE(is_allowed_link("https://a\u00a0"));
  // C2 starts a two-byte sequence whose second byte is absent.
  EXPECT_FALSE(is_allowed_link("https://a\xc2"));  // not UTF-8
}

// The lookup goes from name to colour and is case-sensitive; a hex value is not accepted as a
// name.
TEST(HighlightColorHex, Table) {
  EXPECT_EQ(highlight_color_hex("pink"), "#f0d3e0");
  EXPECT_EQ(highlight_color_hex("green"), "#cce9d9");
  EXPECT_EQ(highlight_color_hex("yellow"), "#f3e5ae");
  EXPECT_EQ(highlight_color_hex("lavender"), "#e3d9f7");
  EXPECT_EQ(highlight_color_hex("Pink"), std::nullopt);
  EXPECT_EQ(highlight_color_hex("#f0d3e0"), std::nullopt);
  EXPECT_EQ(highlight_color_hex(""), std::nullopt);
}

// Starts from an empty string because extract_document_text appends, so the result is exactly what
// one call adds.
std::string text_of(const json::Value& node) {
  std::string text;
  extract_document_text(node, text);
  return text;
}

TEST(ExtractDocumentText, OneSpaceAfterEveryPiece) {
  const json::Value doc = parsed(
      R"({"type":"doc","content":[{"type":"timestampDivider","attrs":{"date":"2024-03-05"}},)"
      R"({"type":"paragraph","content":[{"type":"text","text":"бюд","marks":[{"type":"bold"}]},)"
      R"({"type":"text","text":"жет"}]}]})");
  // Two text nodes of one word index as two words.
  EXPECT_EQ(text_of(doc), "05.03.2024 бюд жет ");
}

TEST(ExtractDocumentText, TakesWhatIsThereWithoutJudgingIt) {
  EXPECT_EQ(text_of(parsed(R"({"type":"doc"})")), "");
  EXPECT_EQ(text_of(parsed(R"("text")")), "");
  EXPECT_EQ(text_of(parsed(R"({"text":"  kept  as is "})")), "  kept  as is  ");
  // The node's own text comes before its children. The number 7, the content that is an object and
  // the text that is an array add nothing and cause no error.
  EXPECT_EQ(text_of(parsed(R"({"type":"paragraph","text":"own","content":[{"text":"child"},7,)"
                           R"({"content":{"text":"ignored"}},{"text":["ignored"]}]})")),
            "own child ");
  // Divider dates: the pieces between "-" reversed and joined with ".".
  EXPECT_EQ(text_of(parsed(R"({"type":"timestampDivider","attrs":{"date":"2024-3-5"}})")),
            "5.3.2024 ");
  // Extraction does not check the date: four pieces are reversed just like three, so a divider
  // that validation would refuse can still be read.
  EXPECT_EQ(text_of(parsed(R"({"type":"timestampDivider","attrs":{"date":"a-b-c-d"}})")),
            "d.c.b.a ");
  EXPECT_EQ(text_of(parsed(R"({"type":"timestampDivider","attrs":{"date":"nodash"}})")), "nodash ");
  EXPECT_EQ(text_of(parsed(R"({"type":"timestampDivider","attrs":{"date":""}})")), " ");
  EXPECT_EQ(text_of(parsed(R"({"type":"timestampDivider","attrs":{"date":5}})")), "");
  // Validation refuses a divider with its own text; extraction gives the date first and then that
  // text.
  EXPECT_EQ(text_of(parsed(R"({"type":"timestampDivider","attrs":{"date":"1-2"},"text":"t"})")),
            "2.1 t ");
  // Appends to what is there.
  std::string text = "before ";
  extract_document_text(parsed(R"({"text":"after"})"), text);
  EXPECT_EQ(text, "before after ");
}

TEST(ExtractDocumentText, ReadsATreeOfAnyDepth) {
  json::Value node;
  node.add("type", "text");
  node.add("text", "deep");
  // A walk with one call per level could exhaust the call stack at 200,000 levels. The parents
  // have no type, which neither function needs in order to descend.
  for (int i = 0; i < 200000; ++i) {
    json::Value parent;
    json::Array content;
    content.push_back(std::move(node));  // a braced list would copy the whole chain
    parent.add("content", std::move(content));
    node = std::move(parent);
  }
  EXPECT_EQ(text_of(node), "deep ");
  // The chain holds none of the three types, so the content test cannot stop early and has to go
  // down to the last node.
  EXPECT_FALSE(document_has_content(node));
}

TEST(DocumentHasContent, Table) {
  EXPECT_TRUE(
      document_has_content(parsed(R"({"type":"doc","content":[{"type":"horizontalRule"}]})")));
  EXPECT_TRUE(document_has_content(parsed(R"({"type":"timestampDivider"})")));
  // One match at any level is enough: here the table sits inside a blockquote.
  EXPECT_TRUE(document_has_content(
      parsed(R"({"type":"doc","content":[{"type":"paragraph"},{"type":"blockquote","content":)"
             R"([{"type":"table"}]}]})")));
  // An image, a code block and a list are present, yet the answer is false, so the result must not
  // be taken to mean that the document is empty.
  EXPECT_FALSE(document_has_content(
      parsed(R"({"type":"doc","content":[{"type":"paragraph"},{"type":"image","attrs":{}},)"
             R"({"type":"codeBlock"},{"type":"bulletList","content":[{"type":"listItem"}]}]})")));
  // The table sits in a content value that is an object, not an array, so the walk does not reach
  // it.
  EXPECT_FALSE(document_has_content(parsed(R"({"type":"doc","content":{"type":"table"}})")));
  EXPECT_FALSE(document_has_content(parsed(R"({"type":"doc"})")));
}

}  // namespace
}  // namespace odl::journal
