// The journal's requests as the router serves them: save, get, list, toggle,
// addAttachment, addPastedImage, readAttachment, saveAttachment and export, and the
// name that the save dialog of saveAttachment proposes.
#pragma once

#include "app/registry.h"

namespace odl::journal {

void register_journal_handlers(app::Registry& registry);

}  // namespace odl::journal
