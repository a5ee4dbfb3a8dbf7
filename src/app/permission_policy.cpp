#include "app/permission_policy.h"

namespace shell {

platform::PermissionDecision on_permission_request(platform::PermissionKind) {
  return platform::PermissionDecision::Deny;
}

}  // namespace shell
