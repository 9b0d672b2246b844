/*
 * Serves the journal's requests against an open vault. Registration binds each request type to a
 * small function that takes its input from the request, calls the entry, attachment or export code
 * and turns the result into a reply; when that call fails, its error is returned instead. Requests
 * that work with a file or folder on disk carry no path of their own: they use call.chosen and are
 * refused when it is empty.
 */
#include "journal/handlers.h"

#include <string>
#include <utility>

#include "core/secret.h"
#include "core/text.h"
#include "crypto/encoding.h"
#include "db/open_vault.h"
#include "files/layout.h"
#include "journal/attachment_store.h"
#include "journal/entries.h"
#include "journal/html_export.h"
#include "journal/pasted_image.h"

namespace odl::journal {
namespace {

using app::Reply;
using app::VaultCall;

constexpr std::string_view kPreviewImagesOnlyText = "Предпросмотр доступен только для изображений";

Reply save(VaultCall& call, protocol::Save& request) {
  // The entry is moved out of the request, so request.entry must not be read after this call; the
  // reply is built from what the transaction returns.
  ODL_ASSIGN_OR_RETURN(Entry saved, save_entry_transaction(call.vault, std::move(request.entry)));
  return serialize_entry(std::move(saved));
}

Reply get(VaultCall& call, protocol::Get& request) {
  ODL_ASSIGN_OR_RETURN(Entry entry, get_entry(call.vault, request.id));
  return serialize_entry(std::move(entry));
}

Reply list(VaultCall& call, protocol::List& request) {
  ODL_ASSIGN_OR_RETURN(std::vector<EntrySummary> summaries,
                       list_entries(call.vault, request.query, request.filter, request.date, request.offset));
  return serialize_entry_summary(std::move(summaries));
}

Reply toggle(VaultCall& call, protocol::Toggle& request) {
  ODL_ASSIGN_OR_RETURN(const std::int64_t revision,
                       toggle_entry_flag(call.vault, request.id, request.field, request.value));
  return json::Value(revision);
}

Reply add_attachment(VaultCall& call, protocol::AddAttachment&) {
  if (!call.chosen) return fail(files::kInvalidPathText);
  ODL_ASSIGN_OR_RETURN(const Attachment added, add_attachment_from_path(call.vault, *call.chosen));
  return serialize_attachment(added);
}

Reply add_pasted(VaultCall& call, protocol::AddPastedImage& request) {
  // The Base64 text leaves the request at once, its storage wiped.
  ODL_ASSIGN_OR_RETURN(const SecretBytes bytes, decode_pasted_image(SecretString::take(request.data)));
  ODL_ASSIGN_OR_RETURN(const Attachment added, add_pasted_image(call.vault, {bytes.data(), bytes.size()}));
  return serialize_attachment(added);
}

Reply read(VaultCall& call, protocol::ReadAttachment& request) {
  // The row comes first so that the type is checked before read_attachment is called: a PDF is
  // turned away on the next line with nothing read. The row is not const because its mime is moved
  // into the reply below.
  ODL_ASSIGN_OR_RETURN(Attachment row, load_attachment_row(call.vault, request.id));
  if (!row.mime.starts_with("image/")) return fail(kPreviewImagesOnlyText);
  ODL_ASSIGN_OR_RETURN(const SecretBytes plaintext, read_attachment(call.vault, request.id));
  // The one copy of the text travels in the reply; the host wipes it once written.
  json::Value answer;
  answer.add("data", json::Value(crypto::base64_encode({plaintext.data(), plaintext.size()})));
  answer.add("mime", json::Value(std::move(row.mime)));
  return Reply(std::move(answer));
}

Reply save_copy(VaultCall& call, protocol::SaveAttachment& request) {
  if (!call.chosen) return fail(files::kInvalidPathText);
  ODL_TRY(save_attachment_copy(call.vault, request.id, *call.chosen));
  return json::Value(true);
}

Reply export_html(VaultCall& call, protocol::Export& request) {
  if (!call.chosen) return fail(files::kInvalidPathText);
  ODL_ASSIGN_OR_RETURN(const std::filesystem::path folder, export_entry_html(call.vault, request.id, *call.chosen));
  // A POSIX path may hold bytes that are not UTF-8, while JSON text has to be Unicode, so the
  // reply carries a converted path. The folder on disk keeps its name.
  return json::Value(text::to_valid_utf8(folder.string()));
}

}  // namespace

void register_journal_handlers(app::Registry& registry) {
  registry.on_vault<protocol::Save>(save);
  registry.on_vault<protocol::Get>(get);
  registry.on_vault<protocol::List>(list);
  registry.on_vault<protocol::Toggle>(toggle);
  registry.on_vault<protocol::AddAttachment>(add_attachment);
  registry.on_vault<protocol::AddPastedImage>(add_pasted);
  registry.on_vault<protocol::ReadAttachment>(read);
  // The second callable supplies the proposed file name, looked up by the attachment's id. It can
  // fail like a handler when the row does not load.
  registry.on_vault<protocol::SaveAttachment>(
      save_copy,
      [](db::OpenVault& vault, const protocol::SaveAttachment& request) -> Result<std::string> {
        ODL_ASSIGN_OR_RETURN(Attachment row, load_attachment_row(vault, request.id));
        return std::move(row.name);
      });
  registry.on_vault<protocol::Export>(export_html);
}

}  // namespace odl::journal
