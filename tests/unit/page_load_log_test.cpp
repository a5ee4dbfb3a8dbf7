#include "app/page_load_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace shell {
namespace {

TEST(PageLoad, LogsPhaseAndUrl) {
  fakes::ScratchFolder logs;
  on_page_load(logs.path(), platform::PageLoadPhase::Started, "about:blank");
  on_page_load(logs.path(), platform::PageLoadPhase::Finished, "https://example.com/tavrin/?a=1");
  EXPECT_EQ(fakes::log_texts(logs.path()),
            (std::vector<std::string>{"page load started about:blank",
                                      "page load finished https://example.com/tavrin/?a=1"}));
}

}  // namespace
}  // namespace shell
