// Where the handlers of the vault, the journal and the planner plug into the
// request router.
//
// The router owns the gates (lock, vault, dialogs, pending lock request), as
// each request type's traits name them (protocol::request_traits); a
// registered handler only does the work of its request. A request whose
// handler is not registered answers "Неизвестная операция" once it has passed
// the gates that come before its handler.
//
// Which kind serves which request:
//   on_early   beginPdfExport, printPdfExport, cancelPdfExport
//   on_state   create, unlock, restore; or any request that needs the vault
//              (the router has checked that one is open)
//   on_vault   every other request that needs the vault
// Appearance, status, lock, close, touch, openLink and clipboardImageFiles
// are the router's own; a handler registered for them, or of a kind the
// request does not take, is never called.
//
//   registry.on_vault<protocol::Get>(
//       [](VaultCall& call, protocol::Get& get) -> Reply { ... });
//
// A request whose save dialog proposes a file name registers the reader of
// that name with its handler: on_vault<R>(handler, name).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "app/app_state.h"
#include "app/reply.h"
#include "desktop/desktop.h"
#include "protocol/request.h"

namespace odl::app {

// A request that passed every gate, with the open vault lent to it and the
// AppState lock held for the whole call.
struct VaultCall {
  db::OpenVault& vault;
  // The path chosen in the request's file dialog; empty for requests without one.
  const std::optional<std::filesystem::path>& chosen;
  Monitor& monitor;
  desktop::Desktop& desktop;
};

// A request that works on the application state itself (installing or
// dropping the open vault, arming the Monitor), with the AppState lock held:
// create, unlock, restore, and any other request registered this way.
struct StateCall {
  StateLock& state;
  const std::optional<std::filesystem::path>& chosen;
  desktop::Desktop& desktop;
};

// A request served before every gate of the router; it takes the AppState
// lock itself if it needs it (the PDF export).
struct EarlyCall {
  AppState& state;
  desktop::Desktop& desktop;
};

template <class R>
using VaultHandler = std::function<Reply(VaultCall&, R&)>;
template <class R>
using StateHandler = std::function<Reply(StateCall&, R&)>;
template <class R>
using EarlyHandler = std::function<Reply(EarlyCall&, R&)>;
// Reads the file name that a request's save dialog proposes (its traits name
// a dialog that needs one), with the vault open and the AppState lock held,
// before the dialog is shown; its failure text is the answer.
template <class R>
using DialogName = std::function<Result<std::string>(db::OpenVault&, const R&)>;

class Registry {
 public:
  template <class R>
  void on_vault(VaultHandler<R> handler) {
    slot<R>().vault = [h = std::move(handler)](VaultCall& call, protocol::Request& request) {
      return h(call, std::get<R>(request));
    };
  }
  template <class R>
  void on_state(StateHandler<R> handler) {
    slot<R>().state = [h = std::move(handler)](StateCall& call, protocol::Request& request) {
      return h(call, std::get<R>(request));
    };
  }
  template <class R>
  void on_early(EarlyHandler<R> handler) {
    slot<R>().early = [h = std::move(handler)](EarlyCall& call, protocol::Request& request) {
      return h(call, std::get<R>(request));
    };
  }
  // A vault handler whose request's save dialog proposes the file name that
  // `name` reads.
  template <class R>
  void on_vault(VaultHandler<R> handler, DialogName<R> name) {
    on_vault<R>(std::move(handler));
    slot<R>().dialog_name = [n = std::move(name)](db::OpenVault& vault, const protocol::Request& request) {
      return n(vault, std::get<R>(request));
    };
  }

  // The router's side: the handlers registered for a request, by kind.
  struct Slot {
    std::function<Reply(VaultCall&, protocol::Request&)> vault;
    std::function<Reply(StateCall&, protocol::Request&)> state;
    std::function<Reply(EarlyCall&, protocol::Request&)> early;
    std::function<Result<std::string>(db::OpenVault&, const protocol::Request&)> dialog_name;
  };
  const Slot& slot(const protocol::Request& request) const { return slots_[request.index()]; }

 private:
  template <class R, class... Ts>
  static constexpr std::size_t index_in(const std::variant<Ts...>*) {
    constexpr bool matches[] = {std::is_same_v<R, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
      if (matches[i]) return i;
    }
    return sizeof...(Ts);
  }
  template <class R>
  Slot& slot() {
    constexpr std::size_t index = index_in<R>(static_cast<const protocol::Request*>(nullptr));
    static_assert(index < std::variant_size_v<protocol::Request>, "not a request type");
    return slots_[index];
  }

  std::array<Slot, std::variant_size_v<protocol::Request>> slots_;
};

}  // namespace odl::app
