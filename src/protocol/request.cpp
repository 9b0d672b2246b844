#include "protocol/request.h"

#include <array>
#include <string>

#include "protocol/decoder.h"

namespace odl::protocol {
namespace {

template <class T, class... Fields>
Result<Request> decode_variant(Content& content, std::string_view variant,
                               const Fields&... fields) {
  const std::string name = "struct variant Request::" + std::string(variant);
  return as_choice<Request>(decode_content<T>(content, name, fields...));
}

// A variant without fields: the object form ignores every other key.
template <class T>
Result<Request> unit(Content& content) {
  return decode_variant<T>(content, "");
}

struct Variant {
  std::string_view type;
  Result<Request> (*decode)(Content& content);
};

// In the order of Request's alternatives.
constexpr std::array<Variant, 45> kVariants = {{
    {"beginPdfExport",
     [](Content& c) {
       return decode_variant<BeginPdfExport>(c, "BeginPdfExport",
                                             field<&BeginPdfExport::name>("name"));
     }},
    {"printPdfExport",
     [](Content& c) {
       return decode_variant<PrintPdfExport>(c, "PrintPdfExport",
                                             field<&PrintPdfExport::operation>("operation"));
     }},
    {"cancelPdfExport",
     [](Content& c) {
       return decode_variant<CancelPdfExport>(c, "CancelPdfExport",
                                              field<&CancelPdfExport::operation>("operation"));
     }},
    {"appearance", unit<Appearance>},
    {"setAppearance",
     [](Content& c) {
       return decode_variant<SetAppearance>(c, "SetAppearance",
                                            field<&SetAppearance::value>("value"));
     }},
    {"appearanceReady", unit<AppearanceReady>},
    {"taskHistory",
     [](Content& c) {
       return decode_variant<TaskHistory>(c, "TaskHistory", field<&TaskHistory::query>("query"));
     }},
    {"taskLinks", unit<TaskLinks>},
    {"createLinkedTask",
     [](Content& c) {
       return decode_variant<CreateLinkedTask>(c, "CreateLinkedTask",
                                               field<&CreateLinkedTask::entry>("entry"),
                                               field<&CreateLinkedTask::fragment>("fragment"),
                                               field<&CreateLinkedTask::operation>("operation"));
     }},
    {"undoLinkedTask",
     [](Content& c) {
       return decode_variant<UndoLinkedTask>(c, "UndoLinkedTask",
                                             field<&UndoLinkedTask::entry>("entry"),
                                             field<&UndoLinkedTask::fragment>("fragment"),
                                             field<&UndoLinkedTask::revision>("revision"));
     }},
    {"assignees", unit<Assignees>},
    {"assigneeChange",
     [](Content& c) {
       return decode_variant<AssigneeChange>(c, "AssigneeChange",
                                             field<&AssigneeChange::change>("change"));
     }},
    {"plannerOverview", unit<PlannerOverview>},
    {"plannerCards",
     [](Content& c) {
       return decode_variant<PlannerCards>(c, "PlannerCards", field<&PlannerCards::view>("view"),
                                           field<&PlannerCards::after>("after", Omit::key));
     }},
    {"getPlannerTask",
     [](Content& c) {
       return decode_variant<GetPlannerTask>(c, "GetPlannerTask", field<&GetPlannerTask::id>("id"));
     }},
    {"getPlannerDraft", unit<GetPlannerDraft>},
    {"plannerTaskStates",
     [](Content& c) {
       return decode_variant<PlannerTaskStates>(c, "PlannerTaskStates",
                                                field<&PlannerTaskStates::ids>("ids"));
     }},
    {"queryPlannerTasks",
     [](Content& c) {
       return decode_variant<QueryPlannerTasks>(c, "QueryPlannerTasks",
                                                field<&QueryPlannerTasks::query>("query"));
     }},
    {"savePlannerDraft",
     [](Content& c) {
       return decode_variant<SavePlannerDraft>(c, "SavePlannerDraft",
                                               field<&SavePlannerDraft::draft>("draft", Omit::key));
     }},
    {"plannerChange",
     [](Content& c) {
       return decode_variant<PlannerChange>(c, "PlannerChange",
                                            field<&PlannerChange::change>("change"));
     }},
    {"status", unit<Status>},
    {"create",
     [](Content& c) {
       return decode_variant<Create>(c, "Create", field<&Create::password>("password"));
     }},
    {"unlock",
     [](Content& c) {
       return decode_variant<Unlock>(c, "Unlock", field<&Unlock::credential>("credential"),
                                     field<&Unlock::recovery>("recovery"));
     }},
    {"confirmRecovery",
     [](Content& c) {
       return decode_variant<ConfirmRecovery>(c, "ConfirmRecovery",
                                              field<&ConfirmRecovery::key>("key"));
     }},
    {"pendingRecovery", unit<PendingRecovery>},
    {"lock",
     [](Content& c) {
       return decode_variant<Lock>(c, "Lock",
                                   field<&Lock::automatic>("automatic", Omit::key_or_element));
     }},
    {"touch", unit<Touch>},
    {"list",
     [](Content& c) {
       return decode_variant<List>(c, "List", field<&List::query>("query"),
                                   field<&List::filter>("filter"), field<&List::date>("date"),
                                   field<&List::offset>("offset"));
     }},
    {"get", [](Content& c) { return decode_variant<Get>(c, "Get", field<&Get::id>("id")); }},
    {"save",
     [](Content& c) { return decode_variant<Save>(c, "Save", field<&Save::entry>("entry")); }},
    {"toggle",
     [](Content& c) {
       return decode_variant<Toggle>(c, "Toggle", field<&Toggle::id>("id"),
                                     field<&Toggle::field>("field"),
                                     field<&Toggle::value>("value"));
     }},
    {"settings", unit<Settings>},
    {"setSettings",
     [](Content& c) {
       return decode_variant<SetSettings>(c, "SetSettings", field<&SetSettings::value>("value"));
     }},
    {"changePassword",
     [](Content& c) {
       return decode_variant<ChangePassword>(c, "ChangePassword",
                                             field<&ChangePassword::password>("password"));
     }},
    {"addAttachment", unit<AddAttachment>},
    {"clipboardImageFiles", unit<ClipboardImageFiles>},
    {"addPastedImage",
     [](Content& c) {
       return decode_variant<AddPastedImage>(c, "AddPastedImage",
                                             field<&AddPastedImage::data>("data"));
     }},
    {"readAttachment",
     [](Content& c) {
       return decode_variant<ReadAttachment>(c, "ReadAttachment", field<&ReadAttachment::id>("id"));
     }},
    {"saveAttachment",
     [](Content& c) {
       return decode_variant<SaveAttachment>(c, "SaveAttachment", field<&SaveAttachment::id>("id"));
     }},
    {"backup", unit<Backup>},
    {"dailyBackup", unit<DailyBackup>},
    {"restore",
     [](Content& c) {
       return decode_variant<Restore>(c, "Restore", field<&Restore::credential>("credential"),
                                      field<&Restore::recovery>("recovery"));
     }},
    {"export",
     [](Content& c) { return decode_variant<Export>(c, "Export", field<&Export::id>("id")); }},
    {"close", unit<Close>},
    {"openLink",
     [](Content& c) {
       return decode_variant<OpenLink>(c, "OpenLink", field<&OpenLink::url>("url"));
     }},
}};
static_assert(kVariants.size() == std::variant_size_v<Request>);

constexpr std::array<std::string_view, kVariants.size()> kTypes = [] {
  std::array<std::string_view, kVariants.size()> types{};
  for (std::size_t i = 0; i < types.size(); ++i) types[i] = kVariants[i].type;
  return types;
}();

constexpr TagRules kRequestTag{"internally tagged enum Request", "type", kTypes, ""};

Result<Request> decode(json::Value& request) {
  ODL_ASSIGN_OR_RETURN(Tagged tagged, split_tagged(request, kRequestTag));
  return kVariants[tagged.index].decode(tagged.content);
}

}  // namespace

Result<Request> decode_request(json::Value&& request) {
  Result<Request> decoded = decode(request);
  json::wipe_strings(request);
  return decoded;
}

std::string_view request_type_name(const Request& request) { return kTypes[request.index()]; }

std::string dispatch_rejection(std::string_view decoder_message) {
  return "invalid args `request` for command `dispatch`: " + std::string(decoder_message);
}

}  // namespace odl::protocol
