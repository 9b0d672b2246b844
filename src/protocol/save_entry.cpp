/*
 * Ties each JSON key of a diary entry to the member that receives it, in one list that has to
 * change together with the struct.
 */
#include "protocol/save_entry.h"

#include "protocol/decoder.h"

namespace odl::protocol {

odl::Status read_value(json::Value& value, SaveEntry& out) {
  ODL_ASSIGN_OR_RETURN(
      out, decode_record<SaveEntry>(
               value, "struct SaveEntry", field<&SaveEntry::id>("id"),
               field<&SaveEntry::date>("date"), field<&SaveEntry::title>("title"),
               field<&SaveEntry::document>("document"), field<&SaveEntry::revision>("revision")));
  return {};
}

Result<SaveEntry> decode_save_entry(json::Value&& value) { return decode_as<SaveEntry>(value); }

}  // namespace odl::protocol
