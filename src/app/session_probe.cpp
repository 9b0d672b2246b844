/*
 * Reads one logind property over the system bus with a blocking call and reduces the outcome to a
 * bool. The caller's thread waits for the answer.
 */
#include "app/session_probe.h"

#include <gio/gio.h>

namespace odl::app {
namespace {

constexpr int kTimeoutMs = 500;

}  // namespace

bool logind_session_locked() {
  // The system bus connection is a process-wide singleton that GIO keeps.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (bus == nullptr) return false;
  // Without auto-start, the question never launches logind. The "(v)" type makes a differently
  // shaped reply fail as null, so the unpacking below can rely on its form.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;

  bool locked = false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  if (value != nullptr) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      locked = g_variant_get_boolean(value) != FALSE;
    }
    // Unpacking "v" handed over a new reference, released separately from the reply's.
    g_variant_unref(value);
  }
  g_variant_unref(reply);
  return locked;
}

}  // namespace odl::app
