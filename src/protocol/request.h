// The typed request of the `dispatch` command and its strict decoder.
//
// A request is a JSON object whose key "type" names one of 45 request types
// and whose other keys are that type's fields, or a JSON array of the type
// text followed by the field values in declaration order. Types with fields
// refuse keys they do not declare, repeated keys, missing required keys and
// values of the wrong JSON type; types without fields ignore extra keys of the
// object form. Object keys are examined in ascending byte order.
//
// The decoder's messages follow fixed forms, for example
//   "unknown field `foo`, expected `id`"
//   "invalid type: string \"x\", expected a boolean"
//   "invalid length 1, expected 0 elements in sequence"
// with these phrases of our own:
//   the whole request    "internally tagged enum Request"
//   a short array        "struct variant Request::<Variant> with N elements"
//                        (one field: "with 1 element")
//   integer fields       "u32" (unsigned 32-bit), "i64" (signed 64-bit)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"
#include "core/secret.h"
#include "json/value.h"
#include "protocol/assignee_change.h"
#include "protocol/history_query.h"
#include "protocol/planner_payload.h"
#include "protocol/preferences.h"
#include "protocol/save_entry.h"

namespace odl::protocol {

// One struct per request type, in the order of the Request variant below;
// "unknown variant" messages list the type names in this order.
struct BeginPdfExport {
  std::string name;
};
struct PrintPdfExport {
  std::string operation;
};
struct CancelPdfExport {
  std::string operation;
};
struct Appearance {};
struct SetAppearance {
  Preferences value;
};
struct AppearanceReady {};
struct TaskHistory {
  history::Query query;
};
struct TaskLinks {};
struct CreateLinkedTask {
  SaveEntry entry;
  std::string fragment;
  std::string operation;
};
struct UndoLinkedTask {
  SaveEntry entry;
  std::string fragment;
  std::int64_t revision = 0;
};
struct Assignees {};
struct AssigneeChange {
  assignees::Change change;
};
struct PlannerOverview {};
struct PlannerCards {
  std::string view;
  std::optional<std::string> after;  // may be left out of the object form
};
struct GetPlannerTask {
  std::string id;
};
struct GetPlannerDraft {};
struct PlannerTaskStates {
  std::vector<std::string> ids;
};
struct QueryPlannerTasks {
  planner::Query query;
};
struct SavePlannerDraft {
  std::optional<planner::Draft> draft;  // none clears; may be left out of the object form
};
struct PlannerChange {
  planner::Change change;
};
struct Status {};  // the request; the result type stays odl::Status
struct Create {
  SecretString password;
};
struct Unlock {
  SecretString credential;
  bool recovery = false;
};
struct ConfirmRecovery {
  SecretString key;
};
struct PendingRecovery {};
struct Lock {
  bool automatic = false;  // may be left out in both forms
};
struct Touch {};
struct List {
  std::string query;
  std::string filter;
  std::string date;
  std::uint32_t offset = 0;
};
struct Get {
  std::string id;
};
struct Save {
  SaveEntry entry;
};
struct Toggle {
  std::string id;
  std::string field;
  bool value = false;
};
struct Settings {};
struct SetSettings {
  json::Value value;
};  // any JSON value, null included
struct ChangePassword {
  SecretString password;
};
struct AddAttachment {};
struct ClipboardImageFiles {};
struct AddPastedImage {
  std::string data;
};
struct ReadAttachment {
  std::string id;
};
struct SaveAttachment {
  std::string id;
};
struct Backup {};
struct DailyBackup {};
struct Restore {
  SecretString credential;
  bool recovery = false;
};
struct Export {
  std::string id;
};
struct Close {};
struct OpenLink {
  std::string url;
};

// Move-only: the credential fields are SecretStrings, wiped when released.
using Request =
    std::variant<BeginPdfExport, PrintPdfExport, CancelPdfExport, Appearance, SetAppearance,
                 AppearanceReady, TaskHistory, TaskLinks, CreateLinkedTask, UndoLinkedTask,
                 Assignees, AssigneeChange, PlannerOverview, PlannerCards, GetPlannerTask,
                 GetPlannerDraft, PlannerTaskStates, QueryPlannerTasks, SavePlannerDraft,
                 PlannerChange, Status, Create, Unlock, ConfirmRecovery, PendingRecovery, Lock,
                 Touch, List, Get, Save, Toggle, Settings, SetSettings, ChangePassword,
                 AddAttachment, ClipboardImageFiles, AddPastedImage, ReadAttachment, SaveAttachment,
                 Backup, DailyBackup, Restore, Export, Close, OpenLink>;

// What the dispatcher and the router know of a request type: one row per
// type, beside its decoder in request.cpp.
enum class Lane : std::uint8_t {
  main,     // the main workers
  desktop,  // may wait on the user or the UI thread: the desktop workers
};
// The router's gate that decides how a request is served.
enum class Gate : std::uint8_t {
  early,    // served before every other gate; takes the state lock itself
  desktop,  // a vault check under the state lock, then desktop work without it
  monitor,  // answered by the dispatcher on the Monitor's lock alone
  no_vault, // under the state lock, with or without an open vault
  vault,    // under the state lock, with the open vault
};
// The file dialog shown before the request's work, without the state lock.
enum class Dialog : std::uint8_t { none, save_attachment, add_attachment, backup, restore, export_entry };

struct Traits {
  Lane lane = Lane::main;
  Gate gate = Gate::vault;
  Dialog dialog = Dialog::none;
  // Refused with "Дневник блокируется" while a lock request is pending: work
  // that would outlast it.
  bool refused_while_locking = false;
  // Served while the state lock is broken, so the user can always lock and quit.
  bool served_broken = false;
  // Overwrites the request's secret field (a credential, or a pasted
  // picture's data) with zeros in place; none for a request without one.
  void (*wipe_secrets)(Request& request) = nullptr;
};

// The row of `request`'s type; by the type's position in Request.
const Traits& request_traits(const Request& request);
const Traits& request_traits(std::size_t index);

// Overwrites the request's secret field, if it has one, with zeros in place;
// its buffer is released, wiped again, with the request.
void wipe_secrets(Request& request);

// Decodes the argument `request` of one dispatch call, or answers the
// decoder's message. The value is consumed: texts and JSON values are moved
// out of it, credentials are taken over as SecretStrings, and every text left
// in it afterwards (on success and on failure) is overwritten with zeros.
Result<Request> decode_request(json::Value&& request);

// The type text of a request ("beginPdfExport", "lock", ...).
std::string_view request_type_name(const Request& request);

// The rejection of a dispatch call whose request does not decode:
// "invalid args `request` for command `dispatch`: " + the decoder's message.
std::string dispatch_rejection(std::string_view decoder_message);

}  // namespace odl::protocol
