#pragma once

#include "platform/web_view.h"

namespace shell {

// Every permission is refused, without a prompt. Reading the clipboard too: the engine can let
// documents read it only all together, frames of other sites included, so no document reads
// (writing needs no permission and stays allowed).
platform::PermissionDecision on_permission_request(platform::PermissionKind kind);

}  // namespace shell
