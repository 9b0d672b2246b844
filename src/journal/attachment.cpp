/*
 * Builds an attachment's JSON object; the order of the add calls follows the promised key order.
 */
#include "journal/attachment.h"

namespace odl::journal {

json::Value serialize_attachment(const Attachment& attachment) {
  json::Value object;
  object.add("id", attachment.id);
  object.add("mime", attachment.mime);
  object.add("name", attachment.name);
  object.add("size", attachment.size);
  return object;
}

}  // namespace odl::journal
