// The unlocked vault.
#pragma once

#include <filesystem>
#include <map>
#include <memory>

#include "core/secret.h"
#include "crypto/manifest.h"
#include "db/connection.h"

namespace odl::db {

// What an unlocked vault holds. Made by the vault area's create_vault and
// unlock_vault; the router keeps the one current OpenVault in the application
// state and lends it to one handler at a time. Nothing else keeps a copy of
// the key or the connection. It lives here, below the app, so that the
// application state can hold it by its own type.
struct OpenVault {
  std::filesystem::path vault_dir;  // the folder it was opened from
  Connection connection;            // keyed, to "journal.db" in that folder
  SecretBytes master_key;           // 32 bytes
  crypto::Manifest manifest;        // the vault file as last read or written

  OpenVault(std::filesystem::path dir, Connection db, SecretBytes key, crypto::Manifest file);
  OpenVault(OpenVault&&) noexcept = default;
  OpenVault& operator=(OpenVault&&) = delete;
  // Dropping, in this order: forgets what the areas learnt, releases the
  // folder, closes the connection (finalizing every cached statement
  // first), wipes the master key, releases the manifest.
  ~OpenVault();

  // What an area learns of this vault on first use and keeps while the
  // vault is open: one value of each type the area defines for it,
  // value-initialised on the first call. The vault is lent to one handler
  // at a time, and so are these.
  template <class Fact>
  Fact& learnt() {
    std::shared_ptr<void>& fact = facts_[&kFactKey<Fact>];
    if (!fact) fact = std::make_shared<Fact>();
    return *static_cast<Fact*>(fact.get());
  }

 private:
  template <class Fact>
  static constexpr char kFactKey = 0;  // one address per type
  std::map<const void*, std::shared_ptr<void>> facts_;
};

}  // namespace odl::db
