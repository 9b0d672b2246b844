/*
 * Drives the PDF export through the router over a fake desktop: a begin request takes its target
 * from a scripted dialog answer and replies with an operation id, and a print request blocks its
 * caller until the test answers the print. Tests therefore start a print on another thread, wait
 * until the desktop has counted it, and only then answer it or lock the vault. Results are read
 * from the reply, the output folder and the job held in AppState. The timeout test at the end
 * calls the export functions directly, so that it can set its own wait.
 */
#include "app/pdf_export.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

#include "app/router.h"
#include "app/test_fakes.h"
#include "desktop/pdf.h"
#include "desktop/test_pdf.h"
#include "files/test_folder.h"

namespace odl::app {
namespace {
namespace fs = std::filesystem;

using namespace std::chrono_literals;
using desktop::testing::kLetterBox;
using desktop::testing::page_count;
using desktop::testing::secret_pdf;
using files::testing::names_in;
using files::testing::read_text;
using files::testing::write_text;
using testing::FakeDesktop;
using testing::reply_text;
using testing::request;

const std::string kCancelled = "error: Экспорт PDF отменён";
const std::string kUnavailable = "error: Экспорт PDF недоступен";
// The quotes are part of the match because replies are compared as JSON text. The fixed 4 and the
// [89ab] are the version and variant digits of a random UUID.
const std::regex kOperation("\"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\"");

class PdfExportTest : public ::testing::Test {
 protected:
  // The body runs after all members are initialised, so `out`, `wait` and `registry` can be used
  // here although they are declared further down.
  PdfExportTest() : state(dir.path() / "vault", Monitor()) {
    fs::create_directories(dir.path() / "vault");
    fs::create_directories(out);
    register_pdf_export(registry, wait);
  }

  // The first call builds the router and moves the registry into it, so handlers must be
  // registered before then. Nothing guards that step against two threads: a test that routes first
  // from another thread has to wait until that call has got past it.
  std::string route(const std::string& json) {
    if (!router_) router_.emplace(state, desktop, std::move(registry));
    protocol::Request r = request(json);
    return reply_text(router_->route(r));
  }
  // The lock is a temporary that is released at the end of the first statement. Marking the
  // monitor unlocked creates the activity that request_lock dereferences.
  void open_vault() {
    state.lock().install_vault(testing::fake_vault(1));
    state.monitor().mark_unlocked(30);
  }
  // Needs open_vault first, since the activity is dereferenced unchecked. A later mark_unlocked
  // clears the request again, which the tests use to undo it.
  void request_lock() {
    state.monitor().with_activity(
        [](std::optional<Activity>& a) { a->lock_request.state = LockRequest::State::requested; });
  }
  // beginPdfExport with `chosen` as the dialog's answer; the operation text, quoted.
  std::string begin(std::optional<fs::path> chosen, const std::string& name = "Запись") {
    desktop.answer_dialog(std::move(chosen));
    return route(R"({"type":"beginPdfExport","name":")" + name + R"("})");
  }
  // `operation` is spliced in as raw JSON, so it must carry its own quotes, as the reply of begin
  // does.
  std::string print(const std::string& operation) {
    return route(R"({"type":"printPdfExport","operation":)" + operation + "}");
  }
  // printPdfExport on a thread of its own, as the router's worker runs it.
  std::future<std::string> print_async(const std::string& operation) {
    // The operation is captured by value because the caller's string may be gone when the thread
    // runs. The future's destructor waits for the thread, so a test that leaves early still blocks
    // until the print ends.
    return std::async(std::launch::async, [this, operation] { return print(operation); });
  }
  bool job_held() { return state.lock().pdf_job() != nullptr; }

  files::testing::TestFolder dir;
  const fs::path out = dir.path() / "out";
  // Long enough that an answered print ends well before it; only a print that nobody answers would
  // run into it.
  std::chrono::milliseconds wait = 60s;
  FakeDesktop desktop;
  AppState state;
  Registry registry;
  // Declared last and so destroyed first, because the router keeps references to `state` and
  // `desktop`.
  std::optional<Router> router_;
};

TEST_F(PdfExportTest, BeginPrintAndWriteTheNumberedPdf) {
  open_vault();
  write_text(out / "out.pdf", "an older file");
  const std::string operation = begin(out / "out.txt", "Запись: 1/2");
  ASSERT_TRUE(std::regex_match(operation, kOperation)) << operation;
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  EXPECT_EQ(desktop.dialogs[0].title, "Сохранить PDF");
  // The colon and the slash each become an underscore while the space stays, so "Запись: 1/2"
  // gives "Запись_ 1_2" plus the extension.
  EXPECT_EQ(desktop.dialogs[0].default_name, "Запись_ 1_2.pdf");

  std::future<std::string> printed = print_async(operation);
  // Once this returns the print has been handed over but not answered, which is the moment at
  // which the old file must still be intact.
  desktop.wait_for_prints(1);
  EXPECT_TRUE(fs::exists(out / "out.pdf") && read_text(out / "out.pdf") == "an older file")
      << "nothing is written before the print is in";
  desktop.answer_print(secret_pdf(3));
  EXPECT_EQ(printed.get(), "true");

  // out.txt became out.pdf, replaced whole; nothing else is left beside it.
  EXPECT_EQ(names_in(out), std::vector<std::string>{"out.pdf"});
  const std::string written = read_text(out / "out.pdf");
  EXPECT_TRUE(desktop::check_pdf_bytes({reinterpret_cast<const std::uint8_t*>(written.data()), written.size()}).ok());
  EXPECT_EQ(page_count(written), 3u);
  EXPECT_NE(written.find("/OdlPageNumber"), std::string::npos) << "the pages are numbered";
  EXPECT_FALSE(job_held());
  EXPECT_EQ(print(operation), kUnavailable) << "the job ends with the print";
}

TEST_F(PdfExportTest, BeginRefusals) {
  const std::string begin_request = R"({"type":"beginPdfExport","name":"x"})";
  EXPECT_EQ(route(begin_request), "error: Дневник заблокирован");
  open_vault();
  request_lock();
  EXPECT_EQ(route(begin_request), "error: Дневник заблокирован");
  // Clears the pending lock request, so the next begin is refused for neither reason.
  state.monitor().mark_unlocked(30);

  // An upper-case extension already counts as a PDF one: the path is kept as chosen, not turned
  // into a.PDF.pdf or a.pdf.
  const std::string first = begin(out / "a.PDF");
  ASSERT_TRUE(std::regex_match(first, kOperation)) << first;
  EXPECT_EQ(state.lock().pdf_job()->path, out / "a.PDF");
  EXPECT_EQ(route(begin_request), "error: Экспорт PDF уже выполняется");
  EXPECT_EQ(route(R"({"type":"cancelPdfExport","operation":"someone else's"})"), "true");
  EXPECT_TRUE(job_held()) << "another operation's cancel changes nothing";
  EXPECT_EQ(route(R"({"type":"cancelPdfExport","operation":)" + first + "}"), "true");
  EXPECT_FALSE(job_held());

  // A cancelled or non-local dialog drops the job it reserved.
  EXPECT_EQ(begin(std::nullopt), "null");
  EXPECT_FALSE(job_held());
  desktop.refuse_dialog("Выберите локальную папку или файл");
  EXPECT_EQ(route(begin_request), "error: Выберите локальную папку или файл");
  EXPECT_FALSE(job_held());
  // The three are the accepted a.PDF, the cancelled dialog and the refused choice. The attempts
  // made while locked, locking or busy add none.
  EXPECT_EQ(desktop.dialogs.size(), 3u) << "no dialog while locked or busy";
}

TEST_F(PdfExportTest, ADialogOutlivedByItsJobAnswersCancelled) {
  open_vault();
  desktop.block_dialogs(true);
  // The answer is queued while dialogs are blocked, so begin stays inside the dialog until the
  // test lets it go.
  desktop.answer_dialog(out / "a.pdf");
  std::future<std::string> begun = std::async(std::launch::async, [this] {
    return route(R"({"type":"beginPdfExport","name":"x"})");
  });
  while (desktop.dialog_count() == 0) std::this_thread::yield();
  // While the dialog is open the job has no path yet.
  std::string operation;
  {
    // The begin reply has not arrived yet, so the id is read from the job itself and quoted by
    // hand. The scope releases the lock before print is routed, which needs it.
    StateLock lock = state.lock();
    operation = "\"" + lock.pdf_job()->operation + "\"";
  }
  EXPECT_EQ(print(operation), "error: Путь PDF не выбран");
  EXPECT_TRUE(job_held()) << "a refused print keeps the job";
  state.lock().drop_vault();  // a lock drops the job
  desktop.block_dialogs(false);
  // The dialog does return a path, but the job it was meant for is gone, so the choice is
  // discarded.
  EXPECT_EQ(begun.get(), kCancelled);
}

TEST_F(PdfExportTest, PrintRefusalsKeepTheJob) {
  // With no vault open the answer is "cancelled" whatever the operation; the mismatch below is
  // reported only because the vault is open by then.
  EXPECT_EQ(print("\"x\""), kCancelled);
  open_vault();
  const std::string operation = begin(out / "a.pdf");
  EXPECT_EQ(print("\"another\""), kUnavailable);
  request_lock();
  EXPECT_EQ(print(operation), kCancelled);
  state.monitor().mark_unlocked(30);
  EXPECT_TRUE(job_held());

  std::future<std::string> printed = print_async(operation);
  desktop.wait_for_prints(1);
  // The second print names the right operation and is still refused, and the first one goes on to
  // finish normally.
  EXPECT_EQ(print(operation), kUnavailable) << "already printing";
  desktop.answer_print(secret_pdf(1));
  EXPECT_EQ(printed.get(), "true");
  EXPECT_TRUE(fs::exists(out / "a.pdf"));
}

TEST_F(PdfExportTest, LockingDuringThePrintWritesNothing) {
  open_vault();
  const std::string operation = begin(out / "a.pdf");
  std::future<std::string> printed = print_async(operation);
  desktop.wait_for_prints(1);
  // Dropping the vault drops the job too, so the PDF that arrives next has no job to be written
  // for.
  state.lock().drop_vault();
  desktop.answer_print(secret_pdf(2));
  EXPECT_EQ(printed.get(), kCancelled);
  EXPECT_TRUE(names_in(out).empty());
}

struct PrintFailure {
  const char* what;
  std::function<void(FakeDesktop&)> answer;  // run once the print was asked for
  std::string reply;
};

TEST_F(PdfExportTest, FailedPrintsWriteNothingAndEndTheJob) {
  open_vault();
  const PrintFailure cases[] = {
      {"a failure text", [](FakeDesktop& d) { d.answer_print(fail("Не удалось сформировать PDF")); },
       "error: Не удалось сформировать PDF"},
      {"a Letter page", [](FakeDesktop& d) { d.answer_print(secret_pdf(2, kLetterBox)); },
       "error: PDF должен содержать страницы A4"},
      {"a cut document",
       [](FakeDesktop& d) {
         const std::string pdf = desktop::testing::made_pdf(2);
         // Half the bytes of a valid two-page document: it begins like a PDF but its end is
         // missing.
         d.answer_print(SecretBytes(pdf.data(), pdf.size() / 2));
       },
       "error: WebKitGTK вернул неполный PDF"},
      {"a print dropped unanswered", [](FakeDesktop& d) { d.answer_print(std::nullopt); },
       "error: Превышено время формирования PDF"},
  };
  // The desktop counts prints over the whole test, so the cases wait for 1, 2, 3 and 4 in turn.
  // Waiting for 1 each time would let a later case answer before its own print was asked for.
  std::size_t prints = 0;
  for (const PrintFailure& c : cases) {
    const std::string operation = begin(out / "a.pdf");
    std::future<std::string> printed = print_async(operation);
    desktop.wait_for_prints(++prints);
    c.answer(desktop);
    EXPECT_EQ(printed.get(), c.reply) << c.what;
    EXPECT_TRUE(names_in(out).empty()) << c.what;
    EXPECT_FALSE(job_held()) << c.what;
  }
}

TEST_F(PdfExportTest, NoWindowOrNoHandOver) {
  open_vault();
  desktop.refuse_prints();
  EXPECT_EQ(print(begin(out / "a.pdf")), "error: Не удалось запустить печать PDF");
  // The job has to be gone here, or the next begin would be refused as already running.
  EXPECT_FALSE(job_held());
  desktop.remove_window();
  EXPECT_EQ(print(begin(out / "a.pdf")), "error: Окно приложения недоступно");
}

// Both targets are accepted by begin and the print is still handed over; the refusal is the reply
// to the finished print.
TEST_F(PdfExportTest, TargetsThatAreNotWritten) {
  open_vault();
  const std::pair<fs::path, std::string> cases[] = {
      {dir.path() / "vault" / "x.pdf", "error: Не удалось прочитать или записать файл. Проверьте свободное место и доступ."},
      {out / "missing" / "x.pdf", "error: Не удалось создать PDF в выбранной папке"},
  };
  std::size_t prints = 0;
  for (const auto& [target, reply] : cases) {
    const std::string operation = begin(target);
    std::future<std::string> printed = print_async(operation);
    desktop.wait_for_prints(++prints);
    desktop.answer_print(secret_pdf(1));
    EXPECT_EQ(printed.get(), reply) << target;
  }
  EXPECT_TRUE(names_in(dir.path() / "vault").empty());
}

TEST(PdfExportTimeout, ALatePrintHoldsTheNextUntilItEnds) {
  files::testing::TestFolder dir;
  FakeDesktop desktop;
  AppState state(dir.path() / "vault", Monitor());
  state.lock().install_vault(testing::fake_vault(1));
  state.monitor().mark_unlocked(30);
  // Calls the export function directly, so the operation comes back as a plain string without JSON
  // quotes.
  const auto begin = [&] {
    desktop.answer_dialog(dir.path() / "a.pdf");
    Reply begun = begin_pdf_export(state, desktop, protocol::BeginPdfExport{"x"});
    return begun.ok() ? begun->as_string() : begun.error();
  };
  // Begins a new job each time. A job left behind by a timed-out print would show up here, as
  // begin would then return an error text in place of an id.
  const auto print = [&](std::chrono::milliseconds wait) {
    return reply_text(print_pdf_export(state, desktop, protocol::PrintPdfExport{begin()}, wait));
  };

  EXPECT_EQ(print(1ms), "error: Превышено время формирования PDF");
  // The first print timed out for its caller but the desktop has not answered it yet, so a new one
  // is turned away until that answer comes.
  EXPECT_EQ(print(1ms), "error: WebKitGTK ещё завершает предыдущую печать");
  desktop.answer_print(secret_pdf(1));  // the late answer is dropped
  EXPECT_FALSE(fs::exists(dir.path() / "a.pdf"));
  std::future<std::string> printed = std::async(std::launch::async, [&] { return print(60s); });
  // Two, although this is the third attempt: the one refused above is not counted as a print.
  desktop.wait_for_prints(2);
  desktop.answer_print(secret_pdf(1));
  EXPECT_EQ(printed.get(), "true");
  EXPECT_TRUE(fs::exists(dir.path() / "a.pdf"));
}

}  // namespace
}  // namespace odl::app
