#include "core/browser_args.h"

#include <gtest/gtest.h>

#include <map>

#include "fake_platform.h"

namespace shell {
namespace {

const std::string kSandboxOn =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";
const std::string kSandboxOff =
    "--no-sandbox --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

TEST(ChooseBrowserArgs, FirstApplyingRuleDecidesAndIsLogged) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string args;
    std::string log;
  };
  const Case cases[] = {
      {"nothing set", {}, kSandboxOn, "webview: sandbox ON"},
      {"args used trimmed",
       {{"APP_DESKTOP_WEBVIEW_ARGS", "  --foo --bar=1\n"}, {"APP_DESKTOP_WEBVIEW_SANDBOX", "1"}},
       "--foo --bar=1",
       "webview args (env): --foo --bar=1"},
      {"args trimmed of unicode space",
       {{"APP_DESKTOP_WEBVIEW_ARGS", "\xC2\xA0--x\xE3\x80\x80"}},
       "--x",
       "webview args (env): --x"},
      {"blank args fall through",
       {{"APP_DESKTOP_WEBVIEW_ARGS", " \t "}, {"APP_DESKTOP_WEBVIEW_SANDBOX", "1"}},
       kSandboxOn,
       "webview: sandbox ON"},
      {"args not utf-8 count as unset",
       {{"APP_DESKTOP_WEBVIEW_ARGS", "--x\xFF"}},
       kSandboxOn,
       "webview: sandbox ON"},
      {"sandbox not utf-8 counts as unset",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "\xFF"}},
       kSandboxOn,
       "webview: sandbox ON"},
      {"sandbox 1", {{"APP_DESKTOP_WEBVIEW_SANDBOX", "1"}}, kSandboxOn, "webview: sandbox ON"},
      {"sandbox true",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "true"}},
       kSandboxOn,
       "webview: sandbox ON"},
      {"sandbox TRUE",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "TRUE"}},
       kSandboxOn,
       "webview: sandbox ON"},
      {"sandbox True",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "True"}},
       kSandboxOn,
       "webview: sandbox ON"},
      {"sandbox with leading space",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", " true"}},
       kSandboxOff,
       "webview: sandbox OFF for fast start"},
      {"sandbox yes",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "yes"}},
       kSandboxOff,
       "webview: sandbox OFF for fast start"},
      {"sandbox 2",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "2"}},
       kSandboxOff,
       "webview: sandbox OFF for fast start"},
      {"sandbox empty",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", ""}},
       kSandboxOff,
       "webview: sandbox OFF for fast start"},
      {"sandbox trueish non-ascii",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "tru\xC3\xA9"}},
       kSandboxOff,
       "webview: sandbox OFF for fast start"},
  };
  for (const auto& c : cases) {
    fakes::ScratchFolder logs;
    EXPECT_EQ(choose_browser_args(logs.path(), fakes::make_env(c.vars, std::nullopt)), c.args)
        << c.name;
    EXPECT_EQ(fakes::log_texts(logs.path()), std::vector<std::string>{c.log}) << c.name;
  }
  EXPECT_EQ(kSandboxOff.size(), 75u);
}

TEST(ChooseBrowserArgs, RootAlwaysRunsWithoutTheSandboxAndSaysSo) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string args;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"nothing set", {}, kSandboxOn + " --no-sandbox", {"webview: sandbox OFF as root"}},
      {"sandbox asked for",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "true"}},
       kSandboxOn + " --no-sandbox",
       {"webview: sandbox OFF as root"}},
      {"sandbox refused",
       {{"APP_DESKTOP_WEBVIEW_SANDBOX", "0"}},
       kSandboxOff,
       {"webview: sandbox OFF for fast start"}},
      {"args without --no-sandbox",
       {{"APP_DESKTOP_WEBVIEW_ARGS", "--foo --no-sandboxes"}},
       "--foo --no-sandboxes --no-sandbox",
       {"webview args (env): --foo --no-sandboxes", "webview: sandbox OFF as root"}},
      {"args with --no-sandbox",
       {{"APP_DESKTOP_WEBVIEW_ARGS", "--foo\t--no-sandbox"}},
       "--foo\t--no-sandbox",
       {R"(webview args (env): --foo\t--no-sandbox)"}},
  };
  for (const auto& c : cases) {
    fakes::ScratchFolder logs;
    Environment env = fakes::make_env(c.vars, std::nullopt);
    env.runs_as_root = true;
    EXPECT_EQ(choose_browser_args(logs.path(), env), c.args) << c.name;
    EXPECT_EQ(fakes::log_texts(logs.path()), c.log) << c.name;
  }
}

TEST(SplitBrowserArgs, SplitsAtWhiteSpaceKeepingQuotedPartsWhole) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {" \t ", {}},
      {kSandboxOff,
       {"--no-sandbox", "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"}},
      {"  --a\t--b=1\n--c  ", {"--a", "--b=1", "--c"}},
      {"--user-agent=\"Notes 1.0 (X11)\" --x", {"--user-agent=Notes 1.0 (X11)", "--x"}},
      {"\"\" --x", {"", "--x"}},
      {"--open=\"a b", {"--open=a b"}},
  };
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(split_browser_args(args), expected) << args;
}

}  // namespace
}  // namespace shell
