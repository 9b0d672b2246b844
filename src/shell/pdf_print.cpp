/*
 * Prints a web view into a temporary PDF file through GTK's file printer and hands the bytes, or a
 * failure text, to a callback. One heap-allocated job travels as the user data of every GTK and
 * WebKit callback: the printer search fills in the printer's name, the start step sets up and
 * launches the operation, and the finish step reads the file. Each ending goes through the job's
 * `answer`, which frees it, so nothing may touch the job afterwards.
 */
#include "shell/pdf_print.h"

#include <fcntl.h>
#include <gtk/gtkunixprint.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "desktop/pdf.h"

namespace odl::shell {
namespace {
namespace fs = std::filesystem;

// Applied to all four sides: of A4's 210 x 297 mm, 174 x 261 mm is left for the page's content.
constexpr double kMarginMm = 18.0;

// A folder only this user can enter, removed with its content when dropped.
// The printed file is overwritten with zeros before it goes.
class PrivateFolder {
 public:
  // Tries the user's runtime directory first and the general temporary one second; mkdtemp fills
  // in the X's in place and creates the folder with mode 0700. Empty when neither attempt
  // succeeds.
  static std::optional<PrivateFolder> create() {
    const char* runtime = g_get_user_runtime_dir();
    for (const char* base : {runtime, g_get_tmp_dir()}) {
      if (base == nullptr) continue;
      std::string pattern = (fs::path(base) / "odl-print-XXXXXX").string();
      if (::mkdtemp(pattern.data()) != nullptr) return PrivateFolder(pattern);
    }
    return std::nullopt;
  }
  // The source's path must end up empty, since the destructor takes an empty path to mean there is
  // nothing to remove; a plain move would not promise that.
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  // After the swap `other` owns the folder held here before, and removes it when it is destroyed.
  PrivateFolder& operator=(PrivateFolder&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  ~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(path_, ignored)) wipe(entry.path());
    fs::remove_all(path_, ignored);
  }

  fs::path file() const { return path_ / "print.pdf"; }

 private:
  explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}

  // Writes over the existing bytes in blocks of up to 64 KiB: a file of 150000 bytes takes writes
  // of 65536, 65536 and 18928. A link is not followed, and a failed open or write just ends the
  // wipe; the caller goes on to remove the folder.
  static void wipe(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    static const char zeros[65536] = {};
    for (off_t left = size; left > 0;) {
      const ssize_t wrote = ::write(fd, zeros, static_cast<std::size_t>(std::min<off_t>(left, sizeof zeros)));
      if (wrote <= 0) break;
      left -= wrote;
    }
    ::close(fd);
  }

  fs::path path_;
};

// One print from its start to its answer; freed when it answers.
struct PrintJob {
  WebKitWebView* view = nullptr;  // held
  desktop::Desktop::PdfPrinted done;
  std::optional<PrivateFolder> folder;
  std::string printer;
  GdkRGBA background{};
  bool failed = false;

  ~PrintJob() {
    if (view != nullptr) {
      webkit_web_view_set_background_color(view, &background);
      g_object_unref(view);
    }
  }
  // The callback is moved out first because `delete this` destroys the member; `result` is a
  // parameter, so it outlives the job.
  void answer(Result<SecretBytes> result) {
    desktop::Desktop::PdfPrinted callback = std::move(done);
    delete this;  // restores the background and removes the printed file first
    callback(std::move(result));
  }
};

// The printer of GTK's file back end, whatever it is called in this language.
gboolean find_file_printer(GtkPrinter* printer, gpointer data) {
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  if (backend == nullptr || std::strcmp(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") != 0 ||
      !gtk_printer_accepts_pdf(printer)) {
    return FALSE;
  }
  static_cast<PrintJob*>(data)->printer = gtk_printer_get_name(printer);
  // TRUE stops the enumeration. start_print runs afterwards in either case, and finds `printer`
  // still empty if nothing matched.
  return TRUE;
}

GtkPageSetup* a4_page_setup() {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(setup, a4);
  gtk_paper_size_free(a4);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, kMarginMm, GTK_UNIT_MM);
  return setup;
}

// Only marks the job: on_finished still runs with the same pointer, so freeing it here would leave
// that one dangling.
void on_failed(WebKitPrintOperation*, GError*, gpointer data) { static_cast<PrintJob*>(data)->failed = true; }

void on_finished(WebKitPrintOperation* operation, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  // Disconnected before the job is freed, so an operation that something else still holds cannot
  // call back with a dead pointer.
  g_signal_handlers_disconnect_by_data(operation, data);
  g_object_unref(operation);
  // "failed" always comes before "finished": only a print that never failed counts.
  if (job->failed) {
    job->answer(fail(kPrintFailedText));
    return;
  }
  // The file is read while the argument is evaluated, before `answer` deletes the job and its
  // folder with it.
  job->answer(desktop::read_printed_pdf(job->folder->file()));
}

void start_print(gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (job->printer.empty()) {
    job->answer(fail(kPrintUnavailableText));
    return;
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, job->printer.c_str());
  gchar* uri = g_filename_to_uri(job->folder->file().c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_print_settings_set_scale(settings, 100.0);
  gtk_print_settings_set_n_copies(settings, 1);
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
  GtkPageSetup* setup = a4_page_setup();

  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(job->view), TRUE);
  const GdkRGBA white{1.0, 1.0, 1.0, 1.0};
  webkit_web_view_set_background_color(job->view, &white);

  WebKitPrintOperation* operation = webkit_print_operation_new(job->view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(settings);
  g_object_unref(setup);
  g_signal_connect(operation, "failed", G_CALLBACK(on_failed), job);
  g_signal_connect(operation, "finished", G_CALLBACK(on_finished), job);
  // Returns before the print is done, so the operation's reference is kept here and dropped in
  // on_finished.
  webkit_print_operation_print(operation);
}

}  // namespace

void print_view_to_pdf(WebKitWebView* view, desktop::Desktop::PdfPrinted done) {
  auto* job = new PrintJob;
  job->done = std::move(done);
  job->view = WEBKIT_WEB_VIEW(g_object_ref(view));
  // Saved before the first possible exit, because the job's destructor writes this colour back
  // even when no print was started.
  webkit_web_view_get_background_color(view, &job->background);
  job->folder = PrivateFolder::create();
  if (!job->folder) {
    job->answer(fail(kPrintUnavailableText));
    return;
  }
  // Printers are listed without waiting; the print starts once the list is complete.
  gtk_enumerate_printers(find_file_printer, job, start_print, FALSE);
}

}  // namespace odl::shell
