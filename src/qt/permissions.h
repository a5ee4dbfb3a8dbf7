#pragma once

// The permissions of the main view's page and of its pop-ups' pages, as the shell's policy
// decides them: the engine's features mapped to the policy's kinds, the clipboard switches of the
// page's settings (writing on, reading off), and the requests refused outright (file-system
// access, protocol handlers).

#include <QWebEnginePage>

#include <functional>

#include "platform/web_view.h"

namespace shell::qt {

// Sets the page's clipboard switches and answers every permission request of the page with the
// policy, without a prompt. `policy` must outlive the page.
void apply_permission_policy(
    QWebEnginePage& page,
    const std::function<platform::PermissionDecision(platform::PermissionKind)>& policy);

}  // namespace shell::qt
