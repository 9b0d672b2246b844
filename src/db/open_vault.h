// The unlocked vault.
#pragma once

#include <filesystem>
#include <optional>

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
  // Whether every full-text row of an entry carries that entry's rowid, so
  // that saves and searches may find them by rowid; learnt by the journal on
  // first use (a database written by another tool may number them apart).
  std::optional<bool> entry_text_rows_by_rowid;

  OpenVault(std::filesystem::path dir, Connection db, SecretBytes key, crypto::Manifest file);
  OpenVault(OpenVault&&) noexcept = default;
  OpenVault& operator=(OpenVault&&) = delete;
  // Dropping, in this order: releases the folder, closes the connection
  // (finalizing every cached statement first), wipes the master key,
  // releases the manifest.
  ~OpenVault();
};

}  // namespace odl::db
