// The one application state of the process.
//
// It lives behind the AppState lock, which serialises all work on the open
// vault. The vault folder and the Monitor handle are fixed at construction
// and may be read without the lock; the open vault and the PDF job only
// through a StateLock.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/breakable_mutex.h"
#include "app/monitor.h"
#include "app/pdf_job.h"
#include "db/open_vault.h"

namespace odl::app {

using OpenVaultPtr = std::unique_ptr<db::OpenVault>;
using PdfJobPtr = std::unique_ptr<PdfJob>;

class StateLock;

class AppState {
 public:
  AppState(std::filesystem::path vault_dir, Monitor monitor);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();

  const std::filesystem::path& vault_dir() const { return vault_dir_; }
  // A second reference to the managed Monitor.
  Monitor& monitor() { return monitor_; }

  // Takes the AppState lock, waiting for it.
  StateLock lock();
  // Takes the lock only when it is free at once; nullopt when it is held.
  std::optional<StateLock> try_lock();

 private:
  friend class StateLock;
  const std::filesystem::path vault_dir_;
  BreakableMutex mutex_;
  OpenVaultPtr open_vault_;
  PdfJobPtr pdf_job_;
  Monitor monitor_;
};

// The AppState lock held, with access to what it guards.
class [[nodiscard]] StateLock {
 public:
  StateLock(StateLock&&) noexcept = default;

  // Whether a previous holder ended abnormally.
  bool broken() const { return lock_.broken(); }

  const std::filesystem::path& vault_dir() const { return state_->vault_dir(); }
  Monitor& monitor() { return state_->monitor(); }

  db::OpenVault* open_vault() { return state_->open_vault_.get(); }
  bool has_vault() const { return state_->open_vault_ != nullptr; }
  PdfJobPtr& pdf_job() { return state_->pdf_job_; }

  // Drops the PDF job and the vault held so far, then keeps `vault`.
  void install_vault(OpenVaultPtr vault);
  // Drops the PDF job, then the vault (closing it and wiping its key).
  void drop_vault();

  // Releases the lock early; the guard must not be used afterwards.
  void unlock() { lock_.unlock(); }

 private:
  friend class AppState;
  StateLock(AppState& state, BreakableLock lock) : state_(&state), lock_(std::move(lock)) {}

  AppState* state_;
  BreakableLock lock_;
};

}  // namespace odl::app
