// For tests: replies whose texts are kept in order instead of reaching a page.
#pragma once

#include <string>
#include <vector>

#include "shell/page_reply.h"

namespace odl::shell::testing {

struct SentReplies {
  std::vector<std::string> texts;

  PageReply reply() {
    return PageReply([this](std::string envelope) { texts.push_back(std::move(envelope)); });
  }
};

}  // namespace odl::shell::testing
