#include "vault/open_vault.h"

#include <utility>

namespace odl::vault {

OpenVault::OpenVault(std::filesystem::path dir, db::Connection db, SecretBytes key,
                     crypto::Manifest file)
    : vault_dir(std::move(dir)), connection(std::move(db)), master_key(std::move(key)),
      manifest(std::move(file)) {}

OpenVault::~OpenVault() {
  // Spelled out: the members' own order would wipe the key before the
  // connection that uses it is closed.
  vault_dir.clear();
  connection.close();
  master_key.clear();
  manifest = crypto::Manifest();
}

app::OpenVaultPtr hold_open_vault(OpenVault vault) {
  return app::hold(std::make_unique<OpenVault>(std::move(vault)));
}

}  // namespace odl::vault
