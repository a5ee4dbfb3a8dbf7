#include "core/environment.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace shell {
namespace {

using fakes::make_env;

TEST(ExecutableFolder, IsTheParentOfTheExecutablePath) {
  struct Case {
    std::optional<std::string> executable_path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/usr/lib/velmora/velmora", "/usr/lib/velmora"},
      {"/velmora", "/"},
      {"//velmora", "/"},
      {"/opt//velmora", "/opt"},
      {"velmora", "."},
      {"bin/velmora", "bin"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(executable_folder(make_env({}, c.executable_path)), c.expected)
        << c.executable_path.value_or("(unknown)");
  }
}

}  // namespace
}  // namespace shell
