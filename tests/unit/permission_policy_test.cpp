#include "app/permission_policy.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using platform::PermissionDecision;
using platform::PermissionKind;

TEST(PermissionPolicy, RefusesEveryKind) {
  for (int value = -1; value <= 20; ++value)
    EXPECT_EQ(on_permission_request(static_cast<PermissionKind>(value)), PermissionDecision::Deny)
        << value;
}

}  // namespace
}  // namespace shell
