/*
 * Guards the open vault and its PDF job with one mutex, reached through the StateLock that lock()
 * and try_lock() hand out; teardown releases the job before the vault.
 */
#include "app/app_state.h"

#include <utility>

namespace odl::app {

AppState::AppState(std::filesystem::path vault_dir, Monitor monitor)
    : vault_dir_(std::move(vault_dir)), monitor_(std::move(monitor)) {}

// Takes no lock, so every StateLock must be gone by now.
AppState::~AppState() {
  pdf_job_.reset();
  open_vault_.reset();
}

StateLock AppState::lock() { return StateLock(*this, BreakableLock(mutex_)); }

std::optional<StateLock> AppState::try_lock() {
  BreakableLock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return StateLock(*this, std::move(lock));
}

void StateLock::install_vault(OpenVaultPtr vault) {
  state_->pdf_job_.reset();
  state_->open_vault_.reset();
  state_->open_vault_ = std::move(vault);
}

void StateLock::drop_vault() {
  state_->pdf_job_.reset();
  state_->open_vault_.reset();
}

}  // namespace odl::app
