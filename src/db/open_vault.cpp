#include "db/open_vault.h"

#include <utility>

namespace odl::db {

OpenVault::OpenVault(std::filesystem::path dir, Connection db, SecretBytes key,
                     crypto::Manifest file)
    : vault_dir(std::move(dir)), connection(std::move(db)), master_key(std::move(key)),
      manifest(std::move(file)) {}

OpenVault::~OpenVault() {
  // Spelled out: the members' own order would wipe the key before the
  // connection that uses it is closed.
  facts_.clear();
  vault_dir.clear();
  connection.close();
  master_key.clear();
  manifest = crypto::Manifest();
}

}  // namespace odl::db
