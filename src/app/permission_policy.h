#pragma once

#include "platform/web_view.h"

namespace shell {

// Every permission is refused, without a prompt. No document reads the clipboard either (the
// page's settings refuse it): the engine can let documents read it only all together, frames of
// other sites included. Writing needs no permission and stays allowed.
platform::PermissionDecision on_permission_request(platform::PermissionKind kind);

}  // namespace shell
