/*
 * Turns the JSON argument of a dispatch call into a typed Request and tells the dispatcher how its
 * type is to be served. One table, kVariants, ties type text, decoder and traits together, and its
 * rows stand in the order of Request's alternatives, so a single index serves the tag lookup, the
 * variant and the traits. `decode` splits off the tag, picks the row and runs its decoder;
 * decode_request wraps that and wipes the source value whatever the outcome. A row's own wipe
 * function runs when a caller asks for it through wipe_secrets.
 */
#include "protocol/request.h"

#include <array>
#include <cstdint>
#include <string>

#include "protocol/decoder.h"

namespace odl::protocol {
namespace {

// Decodes the fields into a T and lifts the result into Request, so that decoders of different
// types share one signature. The fields must be passed in declaration order, because the array
// form assigns its elements to them by position.
template <class T, class... Fields>
Result<Request> decode_variant(Content& content, std::string_view variant,
                               const Fields&... fields) {
  // This name is quoted when an array is too short, as in "expected struct variant Request::Get
  // with 1 element".
  const std::string name = "struct variant Request::" + std::string(variant);
  return as_choice<Request>(decode_content<T>(content, name, fields...));
}

// A variant without fields: the object form ignores every other key.
template <class T>
Result<Request> unit(Content& content) {
  // The empty name is enough here: an array cannot hold fewer than zero elements, so the
  // short-array message that would quote it does not arise.
  return decode_variant<T>(content, "");
}

// Zeroes one secret field of a request of the field's type.
void zero(SecretString& secret) {
  // The buffer belongs to the request; only its bytes are cleared here.
  wipe(const_cast<std::uint8_t*>(secret.data()), secret.size());
}
// Serves the pasted picture's data, the one wiped field that is a plain std::string.
void zero(std::string& text) { wipe(text); }

// Packs one member into a plain function, the shape Traits::wipe_secrets stores. The record type
// comes from the member pointer, so &Unlock::credential selects the Unlock alternative. A row must
// name a member of its own type: std::get throws when the request holds another alternative.
template <auto Member>
void wipe_field(Request& request) {
  using Record = decltype(detail::class_of(Member));
  zero(std::get<Record>(request).*Member);
}

// The traits most rows share.
constexpr Traits kVault{};
constexpr Traits kNoVault{.gate = Gate::no_vault};
// The early and desktop gates go with the desktop lane; a row that breaks this pairing fails the
// RequestTraits test.
constexpr Traits kEarly{.lane = Lane::desktop, .gate = Gate::early};
constexpr Traits kDesktopWork{.lane = Lane::desktop, .gate = Gate::desktop};

// One request type: its type text, its decoder and its traits.
struct Variant {
  std::string_view type;
  // A plain pointer, which both unit<T> and a lambda without captures convert to, so the table can
  // be constexpr.
  Result<Request> (*decode)(Content& content);
  Traits traits;
};

// In the order of Request's alternatives.
constexpr std::array<Variant, 45> kVariants = {{
    {"beginPdfExport",
     [](Content& c) {
       return decode_variant<BeginPdfExport>(c, "BeginPdfExport",
                                             field<&BeginPdfExport::name>("name"));
     }, kEarly},
    {"printPdfExport",
     [](Content& c) {
       return decode_variant<PrintPdfExport>(c, "PrintPdfExport",
                                             field<&PrintPdfExport::operation>("operation"));
     }, kEarly},
    {"cancelPdfExport",
     [](Content& c) {
       return decode_variant<CancelPdfExport>(c, "CancelPdfExport",
                                              field<&CancelPdfExport::operation>("operation"));
     }, kEarly},
    {"appearance", unit<Appearance>, kEarly},
    {"setAppearance",
     [](Content& c) {
       return decode_variant<SetAppearance>(c, "SetAppearance",
                                            field<&SetAppearance::value>("value"));
     }, kEarly},
    {"appearanceReady", unit<AppearanceReady>, kEarly},
    {"taskHistory",
     [](Content& c) {
       return decode_variant<TaskHistory>(c, "TaskHistory", field<&TaskHistory::query>("query"));
     }, kVault},
    {"taskLinks", unit<TaskLinks>, kVault},
    {"createLinkedTask",
     [](Content& c) {
       return decode_variant<CreateLinkedTask>(c, "CreateLinkedTask",
                                               field<&CreateLinkedTask::entry>("entry"),
                                               field<&CreateLinkedTask::fragment>("fragment"),
                                               field<&CreateLinkedTask::operation>("operation"));
     }, kVault},
    {"undoLinkedTask",
     [](Content& c) {
       return decode_variant<UndoLinkedTask>(c, "UndoLinkedTask",
                                             field<&UndoLinkedTask::entry>("entry"),
                                             field<&UndoLinkedTask::fragment>("fragment"),
                                             field<&UndoLinkedTask::revision>("revision"));
     }, kVault},
    {"assignees", unit<Assignees>, kVault},
    {"assigneeChange",
     [](Content& c) {
       return decode_variant<AssigneeChange>(c, "AssigneeChange",
                                             field<&AssigneeChange::change>("change"));
     }, kVault},
    {"plannerOverview", unit<PlannerOverview>, kVault},
    {"plannerCards",
     [](Content& c) {
       // `after` may be missing from the object form, but the array form needs an explicit null:
       // ["plannerCards","active"] is refused with length 1.
       return decode_variant<PlannerCards>(c, "PlannerCards", field<&PlannerCards::view>("view"),
                                           field<&PlannerCards::after>("after", Omit::key));
     }, kVault},
    {"getPlannerTask",
     [](Content& c) {
       return decode_variant<GetPlannerTask>(c, "GetPlannerTask", field<&GetPlannerTask::id>("id"));
     }, kVault},
    {"getPlannerDraft", unit<GetPlannerDraft>, kVault},
    {"plannerTaskStates",
     [](Content& c) {
       return decode_variant<PlannerTaskStates>(c, "PlannerTaskStates",
                                                field<&PlannerTaskStates::ids>("ids"));
     }, kVault},
    {"queryPlannerTasks",
     [](Content& c) {
       return decode_variant<QueryPlannerTasks>(c, "QueryPlannerTasks",
                                                field<&QueryPlannerTasks::query>("query"));
     }, kVault},
    {"savePlannerDraft",
     [](Content& c) {
       // A missing key and a null both leave the optional empty, so either one clears the draft.
       return decode_variant<SavePlannerDraft>(c, "SavePlannerDraft",
                                               field<&SavePlannerDraft::draft>("draft", Omit::key));
     }, kVault},
    {"plannerChange",
     [](Content& c) {
       return decode_variant<PlannerChange>(c, "PlannerChange",
                                            field<&PlannerChange::change>("change"));
     }, kVault},
    {"status", unit<Status>, kNoVault},
    {"create",
     [](Content& c) {
       return decode_variant<Create>(c, "Create", field<&Create::password>("password"));
     }, {.gate = Gate::no_vault, .wipe_secrets = wipe_field<&Create::password>}},
    {"unlock",
     [](Content& c) {
       // The `false` initializer of `recovery` is no default for the decoder: without an Omit
       // argument the key must be there.
       return decode_variant<Unlock>(c, "Unlock", field<&Unlock::credential>("credential"),
                                     field<&Unlock::recovery>("recovery"));
     }, {.gate = Gate::no_vault, .wipe_secrets = wipe_field<&Unlock::credential>}},
    {"confirmRecovery",
     [](Content& c) {
       return decode_variant<ConfirmRecovery>(c, "ConfirmRecovery",
                                              field<&ConfirmRecovery::key>("key"));
     }, {.wipe_secrets = wipe_field<&ConfirmRecovery::key>}},
    {"pendingRecovery", unit<PendingRecovery>, kVault},
    {"lock",
     [](Content& c) {
       // The one field that may be missing in both forms; `automatic` then keeps its initializer,
       // false, so ["lock"] and ["lock",false] mean the same.
       return decode_variant<Lock>(c, "Lock",
                                   field<&Lock::automatic>("automatic", Omit::key_or_element));
     }, {.gate = Gate::no_vault, .served_broken = true}},
    {"touch", unit<Touch>, {.gate = Gate::monitor}},
    {"list",
     [](Content& c) {
       return decode_variant<List>(c, "List", field<&List::query>("query"),
                                   field<&List::filter>("filter"), field<&List::date>("date"),
                                   field<&List::offset>("offset"));
     }, kVault},
    {"get", [](Content& c) { return decode_variant<Get>(c, "Get", field<&Get::id>("id")); },
     kVault},
    {"save",
     [](Content& c) { return decode_variant<Save>(c, "Save", field<&Save::entry>("entry")); },
     kVault},
    {"toggle",
     [](Content& c) {
       return decode_variant<Toggle>(c, "Toggle", field<&Toggle::id>("id"),
                                     field<&Toggle::field>("field"),
                                     field<&Toggle::value>("value"));
     }, kVault},
    {"settings", unit<Settings>, kVault},
    {"setSettings",
     [](Content& c) {
       return decode_variant<SetSettings>(c, "SetSettings", field<&SetSettings::value>("value"));
     }, kVault},
    {"changePassword",
     [](Content& c) {
       return decode_variant<ChangePassword>(c, "ChangePassword",
                                             field<&ChangePassword::password>("password"));
     }, {.wipe_secrets = wipe_field<&ChangePassword::password>}},
    {"addAttachment", unit<AddAttachment>,
     {.lane = Lane::desktop, .dialog = Dialog::add_attachment}},
    {"clipboardImageFiles", unit<ClipboardImageFiles>, kDesktopWork},
    {"addPastedImage",
     [](Content& c) {
       // A std::string does not clear its buffer when destroyed, so this row needs the wipe
       // function to get the picture's bytes overwritten.
       return decode_variant<AddPastedImage>(c, "AddPastedImage",
                                             field<&AddPastedImage::data>("data"));
     }, {.wipe_secrets = wipe_field<&AddPastedImage::data>}},
    {"readAttachment",
     [](Content& c) {
       return decode_variant<ReadAttachment>(c, "ReadAttachment", field<&ReadAttachment::id>("id"));
     }, kVault},
    {"saveAttachment",
     [](Content& c) {
       return decode_variant<SaveAttachment>(c, "SaveAttachment", field<&SaveAttachment::id>("id"));
     }, {.lane = Lane::desktop, .dialog = Dialog::save_attachment, .refused_while_locking = true}},
    {"backup", unit<Backup>,
     {.lane = Lane::desktop, .dialog = Dialog::backup, .refused_while_locking = true}},
    {"dailyBackup", unit<DailyBackup>, {.refused_while_locking = true}},
    {"restore",
     [](Content& c) {
       return decode_variant<Restore>(c, "Restore", field<&Restore::credential>("credential"),
                                      field<&Restore::recovery>("recovery"));
     },
     {.lane = Lane::desktop,
      .gate = Gate::no_vault,
      .dialog = Dialog::restore,
      .wipe_secrets = wipe_field<&Restore::credential>}},
    {"export",
     [](Content& c) { return decode_variant<Export>(c, "Export", field<&Export::id>("id")); },
     {.lane = Lane::desktop, .dialog = Dialog::export_entry, .refused_while_locking = true}},
    {"close", unit<Close>, {.gate = Gate::no_vault, .served_broken = true}},
    {"openLink",
     [](Content& c) {
       return decode_variant<OpenLink>(c, "OpenLink", field<&OpenLink::url>("url"));
     }, kDesktopWork},
}};
// Ties the declared row count to the number of alternatives, so a type added to Request alone does
// not compile. It compares counts and not order; the test EveryTypeInBothForms checks that row i
// decodes to alternative i.
static_assert(kVariants.size() == std::variant_size_v<Request>);

// The type texts on their own, in table order, as the tag rules take a list of names. A position
// found here is therefore also a row of kVariants.
constexpr std::array<std::string_view, kVariants.size()> kTypes = [] {
  std::array<std::string_view, kVariants.size()> types{};
  for (std::size_t i = 0; i < types.size(); ++i) types[i] = kVariants[i].type;
  return types;
}();

constexpr TagRules kRequestTag{"internally tagged enum Request", "type", kTypes, ""};

Result<Request> decode(json::Value& request) {
  // The tag is settled before any field is read, so an unknown type is reported even when the
  // fields are wrong too.
  ODL_ASSIGN_OR_RETURN(Tagged tagged, split_tagged(request, kRequestTag));
  return kVariants[tagged.index].decode(tagged.content);
}

}  // namespace

// The decoding sits in a separate function because it can return early on a bad tag; that return
// still lands here, and the wipe below is not skipped.
Result<Request> decode_request(json::Value&& request) {
  Result<Request> decoded = decode(request);
  // `request` refers to the caller's own value, so this must come after decoding, which still
  // reads the texts, and it clears them in the caller's object.
  json::wipe_strings(request);
  return decoded;
}

std::string_view request_type_name(const Request& request) { return kTypes[request.index()]; }

// An index from outside is checked: `at` throws std::out_of_range past the last row. The overload
// below takes its index from the variant itself and does without the check.
const Traits& request_traits(std::size_t index) { return kVariants.at(index).traits; }

const Traits& request_traits(const Request& request) { return kVariants[request.index()].traits; }

void wipe_secrets(Request& request) {
  // A null pointer marks a type without a secret field, for which nothing happens.
  if (const auto wipe = request_traits(request).wipe_secrets) wipe(request);
}

std::string dispatch_rejection(std::string_view decoder_message) {
  return "invalid args `request` for command `dispatch`: " + std::string(decoder_message);
}

}  // namespace odl::protocol
