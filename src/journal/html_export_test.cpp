/*
 * Tests the HTML export against a real test vault: entries and attachments are stored through the
 * journal's own functions, exported, and read back from disk. Whole exports are compared with the
 * exact expected page, while single nodes go straight to the renderer through the fixture's render
 * helper. The random layout ids are replaced with numbered names first, since they differ on each
 * run. The failure tests check both the message and, for a damaged attachment, that the
 * destination stays empty.
 */
#include "journal/html_export.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>

#include "db/open_vault.h"
#include "files/id.h"
#include "files/layout.h"
#include "journal/attachment_store.h"
#include "journal/entries.h"
#include "journal/test_support.h"

namespace odl::journal {
namespace {
namespace fs = std::filesystem;

using namespace testing;
using files::testing::names_in;
using files::testing::read_text;
using files::testing::write_text;

constexpr const char* kWrongKey = "Неверный пароль или ключ. Возможно, хранилище повреждено.";
constexpr const char* kIo = "Не удалось прочитать или записать файл. Проверьте свободное место и доступ.";

// The fixed 4 and the [89ab] are the version and variant digits of a random UUID. Used for the
// folder's suffix as well as for the layout ids.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Gives each test its own vault and an empty destination folder, out_. Source files for
// attachments go into the vault's surrounding folder and not into out_, so a listing of out_ shows
// only what an export left there.
class HtmlExport : public ::testing::Test {
 protected:
  HtmlExport() { fs::create_directory(out_); }

  // Stores `bytes` as an attachment by way of a real file, since the store takes a path. A failure
  // is recorded and an empty Attachment returned, so the test carries on and reports its later
  // mismatches too.
  Attachment attach(const std::string& name, const std::string& bytes) {
    const fs::path source = vault_.folder() / name;
    write_text(source, bytes);
    Result<Attachment> added = add_attachment_from_path(*vault_, source);
    EXPECT_TRUE(added.ok()) << text_of(added);
    return added.ok() ? *added : Attachment{};
  }
  // Saves a new entry under a fresh id and returns that id even when saving failed; the failure
  // has been recorded by then. The default date is the one that the whole-page test expects in the
  // folder name.
  std::string save(const std::string& document, const std::string& title, const std::string& date = "2024-03-05") {
    const std::string id = files::new_uuid();
    Result<Entry> saved = save_entry_transaction(*vault_, save_entry(id, document, 0, title, date));
    EXPECT_TRUE(saved.ok()) << text_of(saved);
    return id;
  }
  // The body that render_document_html gives for `node`, with assets written to a scratch folder.
  Result<std::string> render(const std::string& node) {
    // Succeeds when the folder already exists, so one test can call render repeatedly.
    fs::create_directories(out_ / "assets");
    return render_document_html(parsed(node), *vault_, out_ / "assets");
  }

  // Must stay declared before out_, whose initializer calls vault_.folder(); members are
  // initialized in declaration order.
  TestVault vault_;
  const fs::path out_ = vault_.folder() / "chosen";
};

// Every figure's layout id replaced by ID1, ID2, ... in order; each must be a
// fresh version-4 UUID used by its figure and its container rule only.
std::string with_layout_ids_named(std::string html) {
  const std::regex id_attribute("data-image-layout-id=\"([^\"]*)\"");
  std::map<std::string, std::string> names;
  for (std::sregex_iterator it(html.begin(), html.end(), id_attribute), end; it != end; ++it) {
    const std::string id = (*it)[1];
    EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
    // The number comes from the map's size before insertion, so ids are counted in order of first
    // appearance although the map sorts by id. A floated figure's id is met twice, first in its
    // rule and then in its attribute, and try_emplace keeps the first number. Two figures sharing
    // an id would get the same number and fail the comparison.
    names.try_emplace(id, "ID" + std::to_string(names.size() + 1));
  }
  for (const auto& [id, name] : names) {
    // Replaces each occurrence and ends because the short name does not contain the id it
    // replaces.
    for (std::size_t at; (at = html.find(id)) != std::string::npos;) html.replace(at, id.size(), name);
  }
  return html;
}

// The page tests build their expected text from kExportStyleSheet itself, so they would accept a
// changed sheet. This is the test that pins its length, its start and its end.
TEST_F(HtmlExport, TheStyleSheetIsTheFixedOne) {
  EXPECT_EQ(kExportStyleSheet.size(), 656u);
  EXPECT_EQ(kExportStyleSheet.substr(0, 40), "body{max-width:760px;margin:60px auto;pa");
  EXPECT_TRUE(kExportStyleSheet.ends_with("pre{white-space:pre-wrap}a{color:#6653aa}"));
}

// The trailing "&amp;" shows that existing entities get no special treatment: their ampersand is
// escaped like any other. Cyrillic text comes back unchanged.
TEST_F(HtmlExport, EscapesTheFiveCharactersInOrder) {
  EXPECT_EQ(escape_html("a<b>&\"'c &amp;"), "a&lt;b&gt;&amp;&quot;&#39;c &amp;amp;");
  EXPECT_EQ(escape_html("Привет"), "Привет");
}

// Puts nearly every supported node and mark into one document and compares the page as a whole, so
// order, nesting and spacing all count. It also checks the folder's name, its contents and the
// bytes of the copied attachments.
TEST_F(HtmlExport, WritesTheWholePageAndTheAssets) {
  const std::string png = std::string(reinterpret_cast<const char*>(small_png().data()), small_png().size());
  const Attachment photo = attach("sea <1>.png", png);
  // The heading takes 20 bytes and the filler 300, which makes the 320 given as the size in the
  // attachment node below.
  const std::string pdf = "%PDF-1.4 not really\n" + std::string(300, '\x01');
  const Attachment file = attach("отчёт & план.pdf", pdf);
  // Left open after the attachmentId on purpose: each use below appends the remaining attributes
  // and the closing braces.
  const std::string image = R"({"type":"image","attrs":{"attachmentId":")" + photo.id + R"(",)";
  // Several nodes probe fallbacks. Heading level 4 and the float 2.0 both become h3, the string
  // "true" leaves a task unticked, and the image without widthPercent counts as 100. The
  // attachment node calls itself "x", yet the page must show the name stored in the vault.
  const std::string document = R"({"type":"doc","content":[)"
      R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Раздел"}]},)"
      R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Один"}]},)"
      R"({"type":"heading","attrs":{"level":4},"content":[{"type":"text","text":"Четыре"}]},)"
      R"({"type":"heading","attrs":{"level":2.0},"content":[{"type":"text","text":"Два"}]},)"
      R"({"type":"paragraph","content":[)"
        R"({"type":"text","text":"a<b>&\"'","marks":[{"type":"bold"},{"type":"link","attrs":{"href":"https://example.org/?a=1&b=\"2\""}}]},)"
        R"({"type":"text","text":"i","marks":[{"type":"italic"},{"type":"strike"},{"type":"underline"},{"type":"code"}]},)"
        R"({"type":"hardBreak"},)"
        R"({"type":"text","text":"m","marks":[{"type":"highlight","attrs":{"color":"yellow"}}]},)"
        R"({"type":"text","text":"t"}]},)"
      R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]},)"
      R"({"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"o"}]}]}]},)"
      R"({"type":"taskList","content":[)"
        R"({"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"y"}]}]},)"
        R"({"type":"taskItem","attrs":{"checked":"true"},"content":[{"type":"paragraph","content":[{"type":"text","text":"n"}]}]},)"
        R"({"type":"taskItem","content":[{"type":"paragraph","content":[{"type":"text","text":"z"}]}]}]},)"
      R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q"}]}]},)"
      R"({"type":"codeBlock","content":[{"type":"text","text":"x < 1"}]},)"
      R"({"type":"horizontalRule"},)"
      R"({"type":"timestampDivider","attrs":{"date":"2024-03-05"}},)"
      R"({"type":"table","content":[{"type":"tableRow","content":[)"
        R"({"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"h"}]}]},)"
        R"({"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]},)"
      + image + R"("widthPercent":50,"layout":"right"}},)"
      + image + R"("widthPercent":10,"layout":"left"}},)"
      + image + R"("widthPercent":12.5,"layout":"left"}},)"
      + image + R"("widthPercent":100,"layout":"right"}},)"
      + image + R"("layout":"left"}},)"
      + image + R"("widthPercent":50,"layout":"block"}},)"
      R"({"type":"attachment","attrs":{"attachmentId":")" + file.id + R"(","name":"x","size":320,"mime":"application/pdf"}},)"
      R"({"type":"paragraph"}]})";
  const std::string id = save(document, "Мой <день> & \"ночь\" 'тут'");

  Result<fs::path> exported = export_entry_html(*vault_, id, out_);
  ASSERT_TRUE(exported.ok()) << text_of(exported);
  const std::string folder = exported->filename().string();
  EXPECT_EQ(exported->parent_path(), out_);
  EXPECT_TRUE(folder.starts_with("odl-2024-03-05-")) << folder;
  // "odl-" is 4 characters, the date 10 and the dash after it 1, so the UUID starts at 15.
  EXPECT_TRUE(std::regex_match(folder.substr(15), kUuid)) << folder;
  EXPECT_EQ(names_in(out_), std::vector<std::string>{folder});  // nothing staged is left
  EXPECT_EQ(names_in(*exported), (std::vector<std::string>{"assets", "index.html"}));
  EXPECT_EQ(files::testing::mode_of(*exported / "assets"), 0700u);  // private, whatever the umask

  // The pictures and the file hold their original bytes, under id + extension.
  std::vector<std::string> assets{file.id + ".bin", photo.id + ".png"};
  // The ids are random, so which of the two names sorts first changes from run to run.
  std::sort(assets.begin(), assets.end());
  EXPECT_EQ(names_in(*exported / "assets"), assets);
  EXPECT_EQ(read_text(*exported / "assets" / (photo.id + ".png")), png);
  EXPECT_EQ(read_text(*exported / "assets" / (file.id + ".bin")), pdf);

  const std::string title = "Мой &lt;день&gt; &amp; &quot;ночь&quot; &#39;тут&#39;";
  const std::string figure_tail = "><img src=\"assets/" + photo.id + ".png\" alt=\"sea &lt;1&gt;.png\">"
                                  "<figcaption>sea &lt;1&gt;.png</figcaption></figure>";
  // Builds the expected markup of a floated image: its container rule followed by the figure. The
  // block image further down is written out by hand because it has no such rule.
  auto floated = [&](const std::string& layout, const std::string& n, const std::string& condition,
                     const std::string& margin, const std::string& width) {
    return "<style>@container (" + condition + "){.journal-image[data-image-layout-id=\"ID" + n +
           "\"]{float:none;" + margin + "}}</style><figure class=\"journal-image " + layout +
           "\" style=\"width:" + width + "%\" data-image-layout-id=\"ID" + n + "\"" + figure_tail;
  };
  const std::string left = "margin-left:0;margin-right:auto";
  const std::string right = "margin-left:auto;margin-right:0";
  const std::string expected =
      "<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width\"><meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
      "'none'; img-src 'self'; style-src 'unsafe-inline'\"><title>" + title + "</title><style>" +
      std::string(kExportStyleSheet) + "</style><time>2024-03-05</time><h1>" + title + "</h1>"
      "<h2>Раздел</h2><h1>Один</h1><h3>Четыре</h3><h3>Два</h3>"
      "<p><a href=\"https://example.org/?a=1&amp;b=&quot;2&quot;\" rel=\"noreferrer\"><strong>a&lt;b&gt;&amp;&quot;&#39;"
      "</strong></a><code><u><s><em>i</em></s></u></code><br>"
      "<mark data-highlight=\"yellow\" style=\"background-color:#f3e5ae;color:inherit\">m</mark>t</p>"
      "<ul><li><p>b</p></li></ul><ol><li><p>o</p></li></ol>"
      "<ul><li>☑ <p>y</p></li><li>☐ <p>n</p></li><li>☐ <p>z</p></li></ul>"
      "<blockquote><p>q</p></blockquote><pre>x &lt; 1</pre><hr>"
      "<div data-timestamp-date=\"2024-03-05\" style=\"display:flex;align-items:center;gap:12px;clear:both;"
      "margin:20px 0;font:11px system-ui;color:#50515b\"><time datetime=\"2024-03-05\">05.03.2024</time>"
      "<span style=\"flex:1;border-top:1px solid #c9c9d0\"></span></div>"
      "<table><tr><th><p>h</p></th><td><p>c</p></td></tr></table>" +
      floated("right", "1", "width < 404px", right, "50") +
      floated("left", "2", "width < 234px", left, "10") +
      floated("left", "3", "width < 234px", left, "12.5") +
      floated("right", "4", "width >= 0px", right, "100") +
      floated("left", "5", "width >= 0px", left, "100") +
      "<figure class=\"journal-image block\" style=\"width:50%\" data-image-layout-id=\"ID6\"" + figure_tail +
      "<p><a download=\"отчёт &amp; план.pdf\" href=\"assets/" + file.id + ".bin\">отчёт &amp; план.pdf</a></p>"
      "<p></p></html>";
  // The same photo is used in six figures, yet each must carry its own id, from ID1 to ID6 in page
  // order.
  EXPECT_EQ(with_layout_ids_named(read_text(*exported / "index.html")), expected);
}

// The assets folder is created before rendering, so it exists even when no node writes into it.
// Only the end of the page is compared, as the whole-page test covers the head.
TEST_F(HtmlExport, AnEntryWithoutAttachmentsHasAnEmptyAssetsFolder) {
  const std::string id = save(paragraph_doc("просто"), "", "2023-12-31");
  Result<fs::path> exported = export_entry_html(*vault_, id, out_);
  ASSERT_TRUE(exported.ok()) << text_of(exported);
  EXPECT_TRUE(exported->filename().string().starts_with("odl-2023-12-31-"));
  EXPECT_TRUE(names_in(*exported / "assets").empty());
  EXPECT_TRUE(read_text(*exported / "index.html").ends_with("<title></title><style>" +
                                                            std::string(kExportStyleSheet) +
                                                            "</style><time>2023-12-31</time><h1></h1><p>просто</p></html>"));
}

// The renderer itself rejects an attachmentId that is a number or missing. The string "nope"
// passes that check and is refused by the vault lookup, which is why its message differs. The last
// two cases show an unknown block failing from inside a parent, once with an unsupported type and
// once with no type at all.
TEST_F(HtmlExport, NodesTheRendererRefuses) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"type":"image","attrs":{"attachmentId":7}})", "Неверное вложение"},
      {R"({"type":"attachment"})", "Неверное вложение"},
      {R"({"type":"image","attrs":{"attachmentId":"nope"}})", "Неверный идентификатор"},
      {R"({"type":"text","text":"x","marks":[{"type":"highlight","attrs":{"color":"red"}}]})",
       "Неверный цвет маркера"},
      {R"({"type":"timestampDivider","attrs":{"date":20240305}})", "Неверная дата разделителя"},
      {R"({"type":"paragraph","content":[{"type":"video"}]})", "Неизвестный блок"},
      {R"({"type":"doc","content":[{"type":"paragraph"},{}]})", "Неизвестный блок"},
  };
  for (const auto& [node, text] : cases) EXPECT_EQ(text_of(render(node)), text) << node;
}

// A refused link must lose only its own tag: in the first case the bold mark inside it remains.
// Unknown marks are skipped without an error, unlike unknown blocks, and the children of a
// hardBreak do not appear in the output.
TEST_F(HtmlExport, LinksOutsideTheAllowedSchemesAndUnknownMarksLeaveTheTextBare) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"type":"text","text":"x","marks":[{"type":"bold"},{"type":"link","attrs":{"href":"ftp://a"}}]})",
       "<strong>x</strong>"},
      {R"({"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"mailto:a@b"}}]})",
       "<a href=\"mailto:a@b\" rel=\"noreferrer\">x</a>"},
      {R"({"type":"text","text":"t","marks":[{"type":"taskLink","attrs":{"fragmentId":"f"}},{"type":"sparkle"}]})",
       "t"},
      {R"({"type":"hardBreak","content":[{"type":"text","text":"dropped"}]})", "<br>"},
  };
  for (const auto& [node, html] : cases) {
    Result<std::string> rendered = render(node);
    ASSERT_TRUE(rendered.ok()) << text_of(rendered);
    EXPECT_EQ(*rendered, html) << node;
  }
  // The date is not a real one, which shows that the renderer only requires a string. The
  // attribute keeps the order a, b, c, the visible text reverses it with dots, and the "<" is
  // escaped in both.
  Result<std::string> divider = render(R"({"type":"timestampDivider","attrs":{"date":"a-b<-c"}})");
  ASSERT_TRUE(divider.ok());
  EXPECT_NE(divider->find("data-timestamp-date=\"a-b&lt;-c\""), std::string::npos) << *divider;
  EXPECT_NE(divider->find(">c.b&lt;.a</time>"), std::string::npos) << *divider;
}

// The intact attachment comes first in the document, so its copy has already been written when the
// second one fails. An empty out_ afterwards therefore proves that the staged folder is removed
// along with its contents.
TEST_F(HtmlExport, ADamagedAttachmentFailsTheWholeExportAndLeavesNothing) {
  const Attachment good = attach("a.txt", "first");
  const Attachment bad = attach("b.txt", std::string(2000, 'b'));
  const fs::path file = files::attachment_file(vault_->vault_dir, bad.id);
  std::string damaged = read_text(file);
  // One flipped bit in the stored file is enough; the size stays the same, so the failure does not
  // come from a short file.
  damaged[100] ^= 1;
  write_text(file, damaged);
  const auto node = [](const Attachment& a) {
    return R"({"type":"attachment","attrs":{"attachmentId":")" + a.id + R"(","name":"n","size":1,"mime":"text/plain"}})";
  };
  const std::string id = save(R"({"type":"doc","content":[)" + node(good) + "," + node(bad) + "]}", "Т");

  EXPECT_EQ(text_of(export_entry_html(*vault_, id, out_)), kWrongKey);
  EXPECT_TRUE(names_in(out_).empty());
}

// Covers refusals that come before any rendering. A malformed id and a well-formed id with no
// entry give different messages, and a destination in the vault is refused at its top as well as
// in a subfolder.
TEST_F(HtmlExport, RefusesWhatCannotBeExported) {
  const std::string id = save(paragraph_doc("x"), "t");
  EXPECT_EQ(text_of(export_entry_html(*vault_, "x", out_)), "Неверный идентификатор");
  EXPECT_EQ(text_of(export_entry_html(*vault_, files::new_uuid(), out_)),
            "Не удалось выполнить операцию с хранилищем");
  // Never into the vault folder or below it.
  EXPECT_EQ(text_of(export_entry_html(*vault_, id, vault_->vault_dir)), kIo);
  EXPECT_EQ(text_of(export_entry_html(*vault_, id, files::attachments_dir(vault_->vault_dir))), kIo);
  // A missing folder stops at the directory check, while the locked one below passes it and fails
  // when the staging folder is created. Both give the same message.
  EXPECT_EQ(text_of(export_entry_html(*vault_, id, out_ / "missing")), "Не удалось создать папку экспорта");

  // A folder that cannot be written in.
  fs::create_directory(out_ / "locked");
  // Read and execute without write lets the folder be inspected but not written in.
  fs::permissions(out_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (::access((out_ / "locked").c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_EQ(text_of(export_entry_html(*vault_, id, out_ / "locked")), "Не удалось создать папку экспорта");
  }
  fs::permissions(out_ / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace odl::journal
