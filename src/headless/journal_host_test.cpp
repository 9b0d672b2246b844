// The journal's requests end to end, through the headless host, from an
// empty data folder with a vault created once for the whole suite.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "desktop/test_pdf.h"
#include "files/id.h"
#include "files/layout.h"
#include "headless/test_host.h"
#include "journal/test_support.h"

namespace odl::journal {
namespace {
namespace fs = std::filesystem;

using headless::testing::HostProcess;
using files::testing::read_text;
using files::testing::write_text;
using testing::paragraph_doc;
using testing::quoted;

// Answered whenever a save's revision does not match the stored one, and also for a save to an
// entry in the trash even if its revision does match.
const std::string kConflict = "error: Запись изменилась. Откройте её заново перед сохранением.";
// The same text answers a wrong password and a stored file whose bytes were altered, so a test
// expecting it cannot tell the two causes apart.
const std::string kWrongKey = "error: Неверный пароль или ключ. Возможно, хранилище повреждено.";
const std::string kIo = "error: Не удалось прочитать или записать файл. Проверьте свободное место и доступ.";

// `document` is spliced in as raw JSON while the other texts go through `quoted`, so a test can
// send a malformed document such as `[]`. Revision 0 stands for an entry not stored yet; for a
// later save it must be the revision last answered.
std::string save_request(std::string_view id, std::string_view document, std::int64_t revision,
                         std::string_view title = "", std::string_view date = "2024-03-05") {
  return R"({"type":"save","entry":{"id":)" + quoted(id) + R"(,"date":)" + quoted(date) + R"(,"title":)" +
         quoted(title) + R"(,"document":)" + std::string(document) + R"(,"revision":)" +
         std::to_string(revision) + "}}";
}

// An empty `date` searches without naming a day. `offset` counts entries to skip, not pages, so
// the second page of sixty starts at 60.
std::string list_request(std::string_view query, std::string_view filter, std::string_view date,
                         std::uint32_t offset = 0) {
  return R"({"type":"list","query":)" + quoted(query) + R"(,"filter":)" + quoted(filter) + R"(,"date":)" +
         quoted(date) + R"(,"offset":)" + std::to_string(offset) + "}";
}

// A reply that is not JSON, such as an `error: ...` line, turns into a default-constructed value.
// Tests therefore check the shape or stream the raw reply on failure, as the error text is lost
// here.
json::Value parsed(const std::string& reply) {
  Result<json::Value> value = json::parse(reply);
  return value.ok() ? std::move(value).value() : json::Value();
}

// The keys of an object reply, in the order they were written.
std::vector<std::string> keys_of(const json::Value& value) {
  std::vector<std::string> keys;
  if (value.is_object()) {
    for (const json::Member& member : value.as_object()) keys.push_back(member.first);
  }
  return keys;
}

std::string field(const std::string& reply, std::string_view key) {
  const json::Value value = parsed(reply);
  const json::Value* found = value.find(key);
  return found == nullptr ? "<none>" : found->is_string() ? found->as_string() : json::write(*found);
}

// One host process and one vault serve the whole suite, so entries, attachments and scratch files
// made by one test are still there in the next. Tests stay apart by using fresh ids, dates of
// their own and distinct file names, and a test that locks the vault must unlock it again before
// it ends.
class JournalHost : public ::testing::Test {
 protected:
  // Creating the vault also leaves it open, which is why the tests save without an unlock first.
  // The password here is repeated by the test that locks and unlocks, so the two must change
  // together.
  static void SetUpTestSuite() {
    host_ = new HostProcess();
    const std::string created = host_->call(R"({"type":"create","password":"0123456789"})");
    ASSERT_NE(created.find("recoveryKey"), std::string::npos) << created;
  }
  // The exit code and the error output are checked once for the entire run: anything a test made
  // the host print there shows up here and not in the test that caused it. `finish` comes first so
  // that the output is complete when it is read.
  static void TearDownTestSuite() {
    EXPECT_EQ(host_->finish(), 0);
    EXPECT_EQ(host_->standard_error(), "");
    delete host_;
    host_ = nullptr;
  }

  static std::string call(const std::string& request) { return host_->call(request); }
  // A new entry with `text`; its id.
  static std::string add(std::string_view text, std::string_view date, std::string_view title = "") {
    // A new id sent with revision 0 must come back as revision 1. The check does not stop the
    // test, so the id is returned even when the save failed.
    const std::string id = files::new_uuid();
    const std::string reply = call(save_request(id, paragraph_doc(text), 0, title, date));
    EXPECT_EQ(field(reply, "revision"), "1") << reply;
    return id;
  }
  // The dialog's answer has to be set before the request, because `call` returns only with the
  // reply and the dialog opens in between. The raw reply is returned so that refusals can be
  // compared too.
  static std::string attach(const fs::path& path) {
    EXPECT_TRUE(host_->answer_dialog(path));
    return call(R"({"type":"addAttachment"})");
  }
  // The folder above the data home, so files placed here lie outside the vault. It is shared by
  // all tests of the suite; a second `mkfifo` on a name already used would fail.
  static fs::path scratch() { return host_->data_home().parent_path(); }

  static HostProcess* host_;
};

HostProcess* JournalHost::host_ = nullptr;

TEST_F(JournalHost, SaveAnswersTheStoredEntryWithSortedKeys) {
  const std::string id = files::new_uuid();
  // Sent with `type` before `content`; the stored document below comes back with `content` first,
  // which shows that the keys inside the document are sorted too.
  const std::string document =
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"text":"Привет","type":"text"}]}]})";
  const std::string reply = call(save_request(id, document, 0, "Заголовок", "2024-01-02"));
  const json::Value entry = parsed(reply);
  EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"createdAt", "date", "deleted", "document", "favorite", "id",
                                                      "revision", "title", "updatedAt"}))
      << reply;
  EXPECT_EQ(field(reply, "id"), id);
  EXPECT_EQ(field(reply, "date"), "2024-01-02");
  EXPECT_EQ(field(reply, "title"), "Заголовок");
  EXPECT_EQ(field(reply, "favorite"), "false");
  EXPECT_EQ(field(reply, "deleted"), "false");
  EXPECT_EQ(field(reply, "revision"), "1");
  EXPECT_EQ(field(reply, "document"),
            R"({"content":[{"content":[{"text":"Привет","type":"text"}],"type":"paragraph"}],"type":"doc"})");
  // The fraction of a second may be absent or have exactly 3, 6 or 9 digits, and the zone is
  // written as +00:00, not Z.
  EXPECT_TRUE(std::regex_match(field(reply, "createdAt"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
  EXPECT_EQ(field(reply, "createdAt"), field(reply, "updatedAt"));
  // Reading the entry back must give the save's reply byte for byte, key order and timestamps
  // included.
  EXPECT_EQ(call(R"({"type":"get","id":")" + id + "\"}"), reply);

  // Saving unchanged content still counts as a save: revision 1 is sent, 2 is answered,
  // `updatedAt` moves on and `createdAt` stays.
  const std::string second = call(save_request(id, document, 1, "Заголовок", "2024-01-02"));
  EXPECT_EQ(field(second, "revision"), "2");
  EXPECT_EQ(field(second, "createdAt"), field(reply, "createdAt"));
  EXPECT_NE(field(second, "updatedAt"), field(reply, "updatedAt"));
}

// Every request up to the image case keeps the stale revision 7, and each of the first steps mends
// only the fault just reported. The reply thus proves which check runs first: id, date, title
// length, document, attachment, and the revision only after those.
TEST_F(JournalHost, SaveRefusalsInTheirOrder) {
  const std::string fresh = files::new_uuid();
  const std::string known = add("есть", "2023-01-01");
  // 301 characters, one more than the limit named in the reply.
  std::string long_title;
  for (int i = 0; i < 301; ++i) long_title += "ё";
  const std::string bad_doc = R"({"type":"doc","content":[{"type":"blink"}]})";
  // A well-formed image block whose attachment id was just generated, so no stored attachment can
  // match it.
  const std::string image_doc = R"({"type":"doc","content":[{"type":"image","attrs":{"attachmentId":")" +
                                files::new_uuid() + R"("}}]})";
  struct Case {
    std::string request;
    std::string reply;
  };
  // In the last three cases only the revision is wrong. An entry that does not exist accepts 0 and
  // not 7, while `known` stands at 1, so both 0 and 2 are refused: a revision ahead of the stored
  // one is as much a conflict as one behind it.
  for (const Case& c : {
           Case{save_request("1234", bad_doc, 7, long_title, "2024-02-30"), "error: Неверный идентификатор"},
           Case{save_request(fresh, bad_doc, 7, long_title, "2024-02-30"), "error: Неверная дата"},
           Case{save_request(fresh, bad_doc, 7, long_title), "error: Заголовок длиннее 300 символов"},
           Case{save_request(fresh, bad_doc, 7), "error: Неизвестный тип блока"},
           Case{save_request(fresh, "[]", 7), "error: Неверный или слишком большой документ"},
           Case{save_request(fresh, image_doc, 7), "error: Вложение недоступно"},
           Case{save_request(fresh, paragraph_doc(" "), 0, "\t"), "error: Пустая запись не сохраняется"},
           Case{save_request(fresh, paragraph_doc("x"), 7), kConflict},
           Case{save_request(known, paragraph_doc("x"), 0), kConflict},
           Case{save_request(known, paragraph_doc("x"), 2), kConflict},
       }) {
    EXPECT_EQ(call(c.request), c.reply) << c.request;
  }
  // None of the refused saves may have stored anything under `fresh`.
  EXPECT_EQ(call(R"({"type":"get","id":")" + fresh + "\"}"), "error: Не удалось выполнить операцию с хранилищем");

  // The decoder refuses a key the entry does not declare before any handler runs.
  const std::string extra = R"({"type":"save","entry":{"id":")" + fresh +
                            R"(","date":"2024-03-05","title":"","document":{"type":"doc"},"revision":0,"favorite":true}})";
  EXPECT_TRUE(call(extra).starts_with("error: invalid args `request` for command `dispatch`: unknown field `favorite`"))
      << call(extra);
}

TEST_F(JournalHost, TrashAndTheEmptyEntryRule) {
  const std::string id = add("в корзину", "2023-02-01");
  // Toggles advance the same revision counter as saves: the entry was added at 1, so this answers
  // 2.
  EXPECT_EQ(call(R"({"type":"toggle","id":")" + id + R"(","field":"deleted","value":true})"), "2");
  // Revision 2 is current here, so the refusal comes from the entry being in the trash. It must
  // not advance the counter, as the next toggle answers 3.
  EXPECT_EQ(call(save_request(id, paragraph_doc("x"), 2)), kConflict);
  // Setting a flag to the value it already has still makes a new revision.
  EXPECT_EQ(call(R"({"type":"toggle","id":")" + id + R"(","field":"deleted","value":true})"), "3");
  EXPECT_EQ(field(call(R"({"type":"get","id":")" + id + "\"}"), "deleted"), "true");
  EXPECT_EQ(call(R"({"type":"toggle","id":")" + id + R"(","field":"deleted","value":false})"), "4");
  // `title` is not a flag that can be toggled. The refusal leaves the revision at 4, on which the
  // next save depends.
  EXPECT_EQ(call(R"({"type":"toggle","id":")" + id + R"(","field":"title","value":false})"),
            "error: Неверное действие");
  // Emptied at revision 4, it is saved as revision 5.
  EXPECT_EQ(field(call(save_request(id, paragraph_doc(""), 4)), "revision"), "5");
  // A horizontal rule has no text, yet a new entry holding only that and no title is not treated
  // as empty.
  EXPECT_EQ(field(call(save_request(files::new_uuid(), R"({"type":"doc","content":[{"type":"horizontalRule"}]})", 0)),
                  "revision"),
            "1");
}

TEST_F(JournalHost, ListSearchesFiltersAndPages) {
  // No other test uses this date, so the lists below hold only the two entries added here.
  const std::string day = "2022-06-01";
  const std::string meeting = add("Встреча … бюджет-2025", day, "Понедельник");
  const std::string walk = add("прогулка", day);
  // Both words of the query are beginnings of words in the entry and differ from them in case, so
  // the match covers prefixes and ignores case for Cyrillic. `walk`, of the same day, must stay
  // out.
  const std::string listed = call(list_request("ВСТР бюдж", "all", day));
  const json::Value page = parsed(listed);
  ASSERT_TRUE(page.is_array()) << listed;
  ASSERT_EQ(page.as_array().size(), 1u) << listed;
  EXPECT_EQ(keys_of(page.as_array()[0]),
            (std::vector<std::string>{"date", "deleted", "excerpt", "favorite", "id", "title", "updatedAt"}));
  EXPECT_EQ(field(json::write(page.as_array()[0]), "id"), meeting);
  // The excerpt holds the text of the body without the title, and a space follows the paragraph.
  EXPECT_EQ(field(json::write(page.as_array()[0]), "excerpt"), "Встреча … бюджет-2025 ");

  // The query may have at most 500 characters: 501 is an error, while 500 is a valid search that
  // finds nothing. A date missing from the calendar is an error as well, not an empty list.
  EXPECT_EQ(call(list_request(std::string(501, 'a'), "all", "")), "error: Неверные параметры поиска");
  EXPECT_EQ(call(list_request(std::string(500, 'a'), "all", "")), "[]");
  EXPECT_EQ(call(list_request("", "all", "2022-02-30")), "error: Неверные параметры поиска");

  EXPECT_EQ(call(R"({"type":"toggle","id":")" + walk + R"(","field":"favorite","value":true})"), "2");
  const json::Value favorites = parsed(call(list_request("", "favorites", day)));
  ASSERT_EQ(favorites.as_array().size(), 1u);
  EXPECT_EQ(favorites.as_array()[0].find("id")->as_string(), walk);

  // Paging: 61 entries of one date, the last created first.
  const std::string busy = "2021-01-01";
  std::vector<std::string> ids;
  // With 61 entries and pages of 60, the first page runs from ids[60] down to ids[1], and offset
  // 60 leaves just ids[0].
  for (int i = 0; i < 61; ++i) ids.push_back(add("запись " + std::to_string(i), busy));
  const json::Value first = parsed(call(list_request("", "all", busy)));
  const json::Value second = parsed(call(list_request("", "all", busy, 60)));
  ASSERT_EQ(first.as_array().size(), 60u);
  ASSERT_EQ(second.as_array().size(), 1u);
  EXPECT_EQ(first.as_array()[0].find("id")->as_string(), ids[60]);
  EXPECT_EQ(second.as_array()[0].find("id")->as_string(), ids[0]);
}

TEST_F(JournalHost, AttachmentsFromTheDialogPreviewsAndCopies) {
  const std::vector<std::uint8_t> png = testing::small_png();
  const fs::path picture = scratch() / "снимок.jpg";
  // PNG bytes under a .jpg name: the type answered below must come from the content, while the
  // name is kept as it was.
  write_text(picture, std::string(png.begin(), png.end()));
  const std::string added = attach(picture);
  const json::Value attachment = parsed(added);
  EXPECT_EQ(keys_of(attachment), (std::vector<std::string>{"id", "mime", "name", "size"})) << added;
  EXPECT_EQ(field(added, "name"), "снимок.jpg");
  EXPECT_EQ(field(added, "mime"), "image/png");
  EXPECT_EQ(field(added, "size"), std::to_string(png.size()));
  const std::string id = field(added, "id");

  EXPECT_EQ(call(R"({"type":"readAttachment","id":")" + id + "\"}"),
            R"({"data":")" + crypto::base64_encode(png) + R"(","mime":"image/png"})");

  // A cancelled dialog answers null; a FIFO is refused at once.
  EXPECT_TRUE(host_->answer_dialog(std::nullopt));
  EXPECT_EQ(call(R"({"type":"addAttachment"})"), "null");
  const fs::path fifo = scratch() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The time limit tells a refusal made up front from one that follows a wait.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(attach(fifo), kIo);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  const fs::path notes = scratch() / "notes.txt";
  write_text(notes, "просто текст");
  const std::string text_file = attach(notes);
  EXPECT_EQ(field(text_file, "mime"), "application/octet-stream");
  const std::string text_id = field(text_file, "id");
  EXPECT_EQ(call(R"({"type":"readAttachment","id":")" + text_id + "\"}"),
            "error: Предпросмотр доступен только для изображений");

  // The copy goes where the dialog says, replacing what was there.
  const fs::path copy = scratch() / "копия.txt";
  write_text(copy, "old");
  EXPECT_TRUE(host_->answer_dialog(copy));
  EXPECT_EQ(call(R"({"type":"saveAttachment","id":")" + text_id + "\"}"), "true");
  EXPECT_EQ(read_text(copy), "просто текст");
  EXPECT_TRUE(host_->answer_dialog(std::nullopt));
  EXPECT_EQ(call(R"({"type":"saveAttachment","id":")" + text_id + "\"}"), "null");
  // No dialog answer is set for this call: an unknown id has to end in an error without one.
  EXPECT_EQ(call(R"({"type":"saveAttachment","id":")" + files::new_uuid() + "\"}"),
            "error: Не удалось выполнить операцию с хранилищем");

  // A damaged file in files/ is refused.
  const fs::path stored = files::attachment_file(host_->vault_dir(), id);
  std::string bytes = read_text(stored);
  // Flips one bit in the middle, so the file keeps its length and only a check of the content can
  // notice the damage.
  bytes[bytes.size() / 2] ^= 0x40;
  write_text(stored, bytes);
  EXPECT_EQ(call(R"({"type":"readAttachment","id":")" + id + "\"}"), kWrongKey);
  // The earlier copy is removed first; otherwise the check below could not show that a refused
  // copy creates no file at its target.
  fs::remove(copy);
  EXPECT_TRUE(host_->answer_dialog(copy));
  EXPECT_EQ(call(R"({"type":"saveAttachment","id":")" + id + "\"}"), kWrongKey);
  EXPECT_FALSE(fs::exists(copy));

  // A preview of a file that is no image is refused by its row alone, before
  // its file is looked at.
  fs::remove(files::attachment_file(host_->vault_dir(), text_id));
  EXPECT_EQ(call(R"({"type":"readAttachment","id":")" + text_id + "\"}"),
            "error: Предпросмотр доступен только для изображений");
  // Text that is no id at all gets its own error, unlike a well-formed id that matches nothing.
  EXPECT_EQ(call(R"({"type":"readAttachment","id":"not-an-id"})"), "error: Неверный идентификатор");
}

// A copy is never written over the vault's own files (directly, through a
// symbolic link to the vault folder, or as a new name inside it) nor over an
// entry that is not a regular file; the vault opens as before afterwards.
TEST_F(JournalHost, CopiesAreRefusedInsideTheVaultAndOverSpecialFiles) {
  const fs::path notes = scratch() / "secret.txt";
  write_text(notes, "открытый текст");
  const std::string id = field(attach(notes), "id");
  const fs::path vault = host_->vault_dir();
  const fs::path linked = scratch() / "linked-vault";
  fs::create_directory_symlink(vault, linked);
  const fs::path fifo = scratch() / "copy-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // The first six lead into the vault, two of them through the link, and some name existing files
  // while others would be new. The last two lie outside it and are refused for not being regular
  // files.
  const fs::path targets[] = {
      vault / "vault.json",         vault / "journal.db", files::attachment_file(vault, id),
      vault / "files" / "new.txt",  linked / "vault.json", linked / "new.txt",
      fifo,                         "/dev/null",
  };
  for (const fs::path& target : targets) {
    std::string before;
    // Only regular files are read, since reading the FIFO would block. For new names and special
    // files `before` stays empty, and the comparison after the call is skipped.
    if (fs::is_regular_file(target)) before = read_text(target);
    EXPECT_TRUE(host_->answer_dialog(target));
    EXPECT_EQ(call(R"({"type":"saveAttachment","id":")" + id + "\"}"), kIo) << target;
    if (!before.empty()) {
      EXPECT_EQ(read_text(target), before) << target;
    }
  }
  // This one name covers the target given through the link, as `linked / "new.txt"` resolves to
  // it.
  EXPECT_FALSE(fs::exists(vault / "new.txt"));
  EXPECT_FALSE(fs::exists(vault / "files" / "new.txt"));
  // The special files must still be what they were: a copy moved into place by renaming would have
  // left a regular file instead.
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);

  // Locking and unlocking makes the host open the vault again after the refused writes, and leaves
  // it open for the tests that follow. The preview's refusal then shows that the attachment's row
  // is still found.
  EXPECT_EQ(call(R"({"type":"lock"})"), "true");
  EXPECT_EQ(call(R"({"type":"unlock","credential":"0123456789","recovery":false})"), "true");
  EXPECT_EQ(call(R"({"type":"readAttachment","id":")" + id + "\"}"),
            "error: Предпросмотр доступен только для изображений");
}

TEST_F(JournalHost, PastedImagesAndEntriesThatShowThem) {
  const std::vector<std::uint8_t> png = testing::small_png();
  std::string base64 = crypto::base64_encode(png);
  const std::string pasted = call(R"({"type":"addPastedImage","data":")" + base64 + "\"}");
  EXPECT_EQ(field(pasted, "mime"), "image/png") << pasted;
  EXPECT_TRUE(field(pasted, "name").starts_with("Вставленное изображение ")) << pasted;
  const std::string id = field(pasted, "id");
  EXPECT_EQ(field(call(R"({"type":"readAttachment","id":")" + id + "\"}"), "data"), base64);

  // Cuts off the padding, which makes the encoding invalid. This needs a PNG whose size is not a
  // multiple of three: without an `=` in the text, `find` gives npos and `resize` throws.
  base64.resize(base64.find('='));
  EXPECT_EQ(call(R"({"type":"addPastedImage","data":")" + base64 + "\"}"), "error: Некорректное изображение");
  // This text has valid base64 form but is not a PNG, so the refusal differs from the one for a
  // bad encoding.
  EXPECT_EQ(call(R"({"type":"addPastedImage","data":"/9j/4AAQ"})"), "error: Некорректное PNG-изображение");

  // The counterpart of the unavailable attachment among the save refusals: here the id belongs to
  // a stored image. The entry has neither text nor title, so the image alone keeps it from
  // counting as empty.
  const std::string image_doc =
      R"({"type":"doc","content":[{"type":"image","attrs":{"attachmentId":")" + id + R"(","widthPercent":50}}]})";
  EXPECT_EQ(field(call(save_request(files::new_uuid(), image_doc, 0)), "revision"), "1");
}

TEST_F(JournalHost, ExportsThroughTheRouterWithTheirDialogs) {
  const std::string id = add("для экспорта", "2024-04-01", "Экспорт");
  const fs::path out = scratch() / "exports";
  fs::create_directories(out);

  // HTML: the folder dialog, then the export folder's path.
  EXPECT_TRUE(host_->answer_dialog(std::nullopt));
  EXPECT_EQ(call(R"({"type":"export","id":")" + id + "\"}"), "null");
  EXPECT_TRUE(host_->answer_dialog(out));
  const json::Value folder = parsed(call(R"({"type":"export","id":")" + id + "\"}"));
  ASSERT_TRUE(folder.is_string());
  // The export makes a folder of its own directly inside the chosen one and answers with its path.
  EXPECT_EQ(fs::path(folder.as_string()).parent_path(), out);
  EXPECT_NE(read_text(fs::path(folder.as_string()) / "index.html").find("<h1>Экспорт</h1><p>для экспорта</p>"),
            std::string::npos);

  // PDF: the save dialog, then the desktop's print, numbered and written.
  write_text(scratch() / "printed.pdf", desktop::testing::made_pdf(2));
  // The name chosen ends in .txt, but the result is read from entry.pdf: the extension is
  // replaced.
  EXPECT_TRUE(host_->answer_dialog(out / "entry.txt"));
  // Beginning only settles the target and answers an operation id, which the print and cancel
  // requests must carry.
  const json::Value operation = parsed(call(R"({"type":"beginPdfExport","name":"Экспорт"})"));
  ASSERT_TRUE(operation.is_string());
  // Like a dialog's answer, the printed file has to be set before the request that asks for it.
  // Its two pages must both arrive in the exported file.
  EXPECT_TRUE(host_->answer_print(scratch() / "printed.pdf"));
  EXPECT_EQ(call(R"({"type":"printPdfExport","operation":")" + operation.as_string() + "\"}"), "true");
  EXPECT_EQ(desktop::testing::page_count(read_text(out / "entry.pdf")), 2u);
  // Cancelling an operation that has already been printed is still answered with true, not an
  // error.
  EXPECT_EQ(call(R"({"type":"cancelPdfExport","operation":")" + operation.as_string() + "\"}"), "true");
}

}  // namespace
}  // namespace odl::journal
