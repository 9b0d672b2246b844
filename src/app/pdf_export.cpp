#include "app/pdf_export.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "app/router.h"
#include "desktop/dialogs.h"
#include "desktop/pdf.h"
#include "desktop/pdf_page_numbers.h"
#include "files/id.h"
#include "files/save_target.h"
#include "files/temp.h"

namespace odl::app {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBusyText = "Экспорт PDF уже выполняется";
constexpr std::string_view kUnavailableText = "Экспорт PDF недоступен";
constexpr std::string_view kNoPathText = "Путь PDF не выбран";
constexpr std::string_view kStillPrintingText = "WebKitGTK ещё завершает предыдущую печать";
constexpr std::string_view kNotStartedText = "Не удалось запустить печать PDF";
constexpr std::string_view kTimedOutText = "Превышено время формирования PDF";
constexpr std::string_view kBadPathText = "Неверный путь PDF";
constexpr std::string_view kCreateText = "Не удалось создать PDF в выбранной папке";
constexpr std::string_view kWriteText = "Не удалось записать PDF";
constexpr std::string_view kSyncText = "Не удалось сохранить PDF на диск";
constexpr std::string_view kMoveText = "Не удалось завершить запись PDF; исходный файл сохранён";

// True from the moment a print is handed to the desktop until the desktop
// answers it (or drops it unanswered): one print at a time in the process.
std::atomic<bool> print_in_flight{false};

// One print's answer, passed from the desktop to the waiting request.
struct PrintChannel {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<Result<SecretBytes>> result;
  bool closed = false;     // the sending end answered or went away
  bool abandoned = false;  // the request stopped waiting; an answer is wiped
  bool owns_flag = true;   // cleared when the print was never handed over
};

// The desktop's end of the channel. Answering, or being dropped without an
// answer, ends the print.
class PrintSender {
 public:
  explicit PrintSender(std::shared_ptr<PrintChannel> channel) : channel_(std::move(channel)) {}
  PrintSender(const PrintSender&) = delete;
  PrintSender& operator=(const PrintSender&) = delete;
  ~PrintSender() { close(std::nullopt); }

  void send(Result<SecretBytes> result) { close(std::move(result)); }

 private:
  void close(std::optional<Result<SecretBytes>> result) {
    std::lock_guard lock(channel_->mutex);
    if (channel_->closed) return;
    channel_->closed = true;
    if (channel_->owns_flag) print_in_flight = false;
    if (!channel_->abandoned) channel_->result = std::move(result);
    channel_->answered.notify_all();
    // An abandoned answer is released here, its bytes wiped.
  }

  std::shared_ptr<PrintChannel> channel_;
};

bool usable(StateLock& state) { return state.has_vault() && !state.monitor().is_lock_pending(); }

PdfJob* job_of(StateLock& state, std::string_view operation) {
  PdfJob* job = state.pdf_job().get();
  return job != nullptr && job->operation == operation ? job : nullptr;
}

// Drops the job of `operation`, if it is still the one held, when the
// print request ends by any path.
struct JobRelease {
  AppState& state;
  const std::string& operation;
  ~JobRelease() {
    StateLock lock = state.lock();
    if (job_of(lock, operation) != nullptr) lock.pdf_job().reset();
  }
};

// Hands the print to the desktop and waits for its answer.
Result<SecretBytes> print_window(desktop::Desktop& desktop, std::chrono::milliseconds wait) {
  if (!desktop.has_main_window()) return fail(kNoWindowText);
  if (print_in_flight.exchange(true)) return fail(kStillPrintingText);
  auto channel = std::make_shared<PrintChannel>();
  auto sender = std::make_shared<PrintSender>(channel);
  const bool handed = desktop.print_pdf([sender](Result<SecretBytes> result) { sender->send(std::move(result)); });
  if (!handed) {
    {
      std::lock_guard lock(channel->mutex);
      channel->owns_flag = false;
    }
    print_in_flight = false;
    return fail(kNotStartedText);
  }
  sender.reset();  // only the desktop holds the sending end now

  std::unique_lock lock(channel->mutex);
  channel->answered.wait_for(lock, wait, [&] { return channel->closed; });
  if (!channel->result) {
    // No answer in time, or none will come. The flag stays set until the
    // desktop answers, so the next print waits for this one to end.
    channel->abandoned = true;
    return fail(kTimedOutText);
  }
  Result<SecretBytes> result = std::move(*channel->result);
  channel->result.reset();
  return result;
}

// Writes `pdf` to a temporary file beside `path`, then, with the lock held
// and the job still ours, moves it over `path`.
Status write_pdf(AppState& state, const std::string& operation, const fs::path& path, const SecretBytes& pdf) {
  if (!path.has_parent_path() || !path.has_filename()) return fail(kBadPathText);
  std::error_code error;
  if (!fs::is_directory(path.parent_path(), error)) return fail(kCreateText);
  // Never into the vault folder, nor over anything but a regular file.
  ODL_TRY(files::check_save_target(state.vault_dir(), path));
  RawResult<files::TempFile> created = files::TempFile::create_in(path.parent_path());
  if (!created.ok()) return fail(kCreateText);
  files::TempFile staged = std::move(created).value();
  if (!staged.write_all(pdf.data(), pdf.size()).ok()) return fail(kWriteText);
  if (!staged.sync().ok()) return fail(kSyncText);

  StateLock lock = state.lock();
  if (lock.broken()) return fail(kStoreUnavailableText);
  if (!usable(lock) || job_of(lock, operation) == nullptr) return fail(desktop::kPdfCancelledText);
  if (!staged.persist(path).ok()) return fail(kMoveText);
  return ok_status();
}

}  // namespace

Reply begin_pdf_export(AppState& state, desktop::Desktop& desktop, const protocol::BeginPdfExport& request) {
  const std::string operation = files::new_uuid();
  {
    StateLock lock = state.lock();
    if (lock.broken()) return fail(kStoreUnavailableText);
    if (!usable(lock)) return fail(kLockedText);
    if (lock.pdf_job()) return fail(kBusyText);
    lock.pdf_job() = std::make_unique<PdfJob>(PdfJob{operation, std::nullopt, false});
  }

  Result<std::optional<fs::path>> chosen = desktop.run_dialog(desktop::pdf_dialog(request.name));

  StateLock lock = state.lock();
  if (lock.broken()) return fail(kStoreUnavailableText);
  PdfJob* job = job_of(lock, operation);
  if (job == nullptr) return fail(desktop::kPdfCancelledText);
  if (!chosen.ok() || !*chosen) {
    lock.pdf_job().reset();
    if (!chosen.ok()) return chosen.failure();
    return json::Value(nullptr);
  }
  job->path = desktop::with_pdf_extension(**chosen);
  return json::Value(operation);
}

Reply print_pdf_export(AppState& state, desktop::Desktop& desktop, const protocol::PrintPdfExport& request,
                       std::chrono::milliseconds wait) {
  fs::path path;
  {
    StateLock lock = state.lock();
    if (lock.broken()) return fail(kStoreUnavailableText);
    if (!usable(lock)) return fail(desktop::kPdfCancelledText);
    PdfJob* job = job_of(lock, request.operation);
    if (job == nullptr || job->printing) return fail(kUnavailableText);
    if (!job->path) return fail(kNoPathText);
    path = *job->path;
    job->printing = true;
  }
  const JobRelease release{state, request.operation};

  ODL_ASSIGN_OR_RETURN(const SecretBytes printed, print_window(desktop, wait));
  ODL_ASSIGN_OR_RETURN(const SecretBytes numbered, desktop::stamp_page_numbers({printed.data(), printed.size()}));
  ODL_TRY(desktop::check_pdf_bytes({numbered.data(), numbered.size()}));
  ODL_TRY(write_pdf(state, request.operation, path, numbered));
  return json::Value(true);
}

Reply cancel_pdf_export(AppState& state, std::string_view operation) {
  StateLock lock = state.lock();
  if (lock.broken()) return fail(kStoreUnavailableText);
  if (job_of(lock, operation) != nullptr) lock.pdf_job().reset();
  return json::Value(true);
}

void register_pdf_export(Registry& registry, std::chrono::milliseconds wait) {
  registry.on_early<protocol::BeginPdfExport>(
      [](EarlyCall& call, protocol::BeginPdfExport& request) { return begin_pdf_export(call.state, call.desktop, request); });
  registry.on_early<protocol::PrintPdfExport>([wait](EarlyCall& call, protocol::PrintPdfExport& request) {
    return print_pdf_export(call.state, call.desktop, request, wait);
  });
  registry.on_early<protocol::CancelPdfExport>(
      [](EarlyCall& call, protocol::CancelPdfExport& request) { return cancel_pdf_export(call.state, request.operation); });
}

}  // namespace odl::app
