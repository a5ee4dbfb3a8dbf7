#include "app/script_message.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_platform.h"

namespace shell {
namespace {

constexpr char kSetExample[] = R"({"action":"set-server","url":"example.org"})";

class ScriptMessage : public ::testing::Test {
 protected:
  ScriptMessage() {
    state_.proxy = std::make_unique<fakes::FakeEventLoopProxy>(loop_);
    state_.app_path = "/tavrin";
    state_.logs_dir = folder_.path();
    state_.server_url_path = folder_.file("server.url");
    state_.current_server = std::make_shared<CurrentServer>("https://example.com/tavrin/");
  }

  void send(const std::string& text, platform::ScriptMessageSender sender = kServerPage) {
    on_script_message(state_, sender, text);
  }

  // Nothing at all happened: no log line, no file, the same server, no event.
  void expect_untouched(const std::string& what) {
    EXPECT_TRUE(fakes::log_texts(folder_.path()).empty()) << what;
    EXPECT_FALSE(fakes::read_file(state_.server_url_path).has_value()) << what;
    EXPECT_EQ(state_.current_server->get().origin, "https://example.com") << what;
    EXPECT_EQ(state_.current_server->get().address, "https://example.com/tavrin/") << what;
    EXPECT_TRUE(loop_->sent.empty()) << what;
  }

  void expect_switched_to(const std::string& address, const std::string& origin) {
    EXPECT_EQ(fakes::read_file(state_.server_url_path), address);
    EXPECT_EQ(state_.current_server->get().origin, origin);
    EXPECT_EQ(state_.current_server->get().address, address);
    ASSERT_FALSE(loop_->sent.empty());
    const auto* navigate = std::get_if<NavigateEvent>(&loop_->sent.back());
    ASSERT_NE(navigate, nullptr);
    EXPECT_EQ(navigate->server_address, address);
  }

  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The notes page: a top-level document of the current server, as the engine reports it.
  static inline const platform::ScriptMessageSender kServerPage{
      "https://example.com/", "https://example.com/tavrin/", false};
  fakes::ScratchFolder folder_;
  std::shared_ptr<fakes::EventLoopRecord> loop_ = std::make_shared<fakes::EventLoopRecord>();
  ScriptMessageState state_;
};

TEST_F(ScriptMessage, AcceptedSwitchLogsWritesSwitchesTheServerAndNavigates) {
  send(R"({"action":"set-server","url":"  http://127.0.0.1:3000  "})");
  EXPECT_EQ(fakes::log_texts(folder_.path()),
            std::vector<std::string>{"server changed: http://127.0.0.1:3000/tavrin/"});
  expect_switched_to("http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000");
  EXPECT_EQ(loop_->sent.size(), 1u);
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{"desktop.log", "server.url"}));
}

TEST_F(ScriptMessage, FileHoldsExactlyTheAddressAndIsReplacedWhole) {
  fakes::write_file(state_.server_url_path, "https://a-much-longer-previous-address.example/x/\n");
  send(R"({"action":"set-server","url":"https://example.com/tavrin/"})");
  EXPECT_EQ(fakes::read_file(state_.server_url_path), "https://example.com/tavrin/");
  EXPECT_EQ(fakes::read_file(state_.server_url_path)->size(), 27u);
}

TEST_F(ScriptMessage, SwitchingToTheCurrentAddressStillRunsTheWholeSwitch) {
  send(R"({"action":"set-server","url":"https://example.com/tavrin/"})");
  send(R"({"action":"set-server","url":"https://example.com/tavrin/"})");
  EXPECT_EQ(fakes::log_texts(folder_.path()),
            (std::vector<std::string>{"server changed: https://example.com/tavrin/",
                                      "server changed: https://example.com/tavrin/"}));
  EXPECT_EQ(loop_->sent.size(), 2u);
  expect_switched_to("https://example.com/tavrin/", "https://example.com");
}

TEST_F(ScriptMessage, AcceptsOnlyTheServersTopLevelDocumentsOrTheShownPicker) {
  struct Case {
    platform::ScriptMessageSender sender;
    bool accepted;
  };
  const Case cases[] = {
      // Documents of the current server in a window of the current server.
      {{"https://example.com/", "https://example.com/tavrin/", false}, true},
      {{"https://example.com", "https://example.com/other/page?x=1#y", false}, true},
      {{"https://EXAMPLE.com:443/", "https://example.com/", false}, true},  // same origin parsed
      {{"https://example.com/", "blob:https://example.com/1b2c", false}, true},
      // A document of the server under another site's top-level document, and the other way.
      {{"https://example.com/", "https://sso.example.org/login", false}, false},
      {{"https://example.com/", "blob:https://evil.example/1b2c", false}, false},
      {{"https://evil.example/", "https://example.com/tavrin/", false}, false},
      {{"https://example.com:8443/", "https://example.com:8443/tavrin/", false}, false},
      {{"http://example.com/", "http://example.com/tavrin/", false}, false},
      {{"https://sub.example.com/", "https://sub.example.com/", false}, false},
      {{"https://example.com/", "about:blank", false}, false},
      {{"https://example.com/", "", false}, false},
      {{"null", "https://example.com/tavrin/", false}, false},
      {{"not a url", "https://example.com/tavrin/", false}, false},
      // The picker while it is shown: an opaque document under the string document.
      {{"", "about:blank", true}, true},
      // Opaque documents anywhere else: a sandboxed frame of the server's page, a pop-up a
      // sandboxed frame opened, a document under a string document no longer shown.
      {{"", "https://example.com/tavrin/", false}, false},
      {{"", "about:blank", false}, false},
      {{"", "", false}, false},
      // The string document's top with a sender that is not opaque is not the picker.
      {{"https://example.com/", "about:blank", true}, false},
      {{"https://evil.example/", "about:blank", true}, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(state_.server_url_path);
    std::filesystem::remove(folder_.file("desktop.log"));
    loop_->sent.clear();
    state_.current_server->set("https://example.com/tavrin/");

    SCOPED_TRACE(c.sender.origin + " under " + c.sender.top_level_url);
    send(kSetExample, c.sender);
    if (c.accepted) {
      expect_switched_to("https://example.org/tavrin/", "https://example.org");
    } else {
      expect_untouched(c.sender.origin);
    }
  }
}

TEST_F(ScriptMessage, DropsEveryOtherShapeSilently) {
  const std::string texts[] = {
      "",
      "   ",
      "not json",
      R"({"action":"Set-Server","url":"example.org"})",
      R"({"action":"set-server ","url":"example.org"})",
      R"({"action":"set-server","url":42})",
      R"({"action":"set-server","url":null})",
      R"({"action":"set-server","url":["example.org"]})",
      R"({"action":"set-server"})",
      R"({"url":"example.org"})",
      R"({"action":["set-server"],"url":"example.org"})",
      R"([{"action":"set-server","url":"example.org"}])",
      R"("set-server")",
      R"({"action":"set-server","url":"example.org"} x)",
      R"({"action":"set-server","url":"example.org"}{})",
      R"({"action":"set-server","url":"example.org",})",
      R"({"action":"set-server","url":"example.org"} // note)",
      "\xEF\xBB\xBF" + std::string(kSetExample),
      R"({"action":"set-server","url":"exa)"
      "\xFF"
      R"(mple.org"})",
  };
  for (const auto& text : texts) {
    send(text);
    expect_untouched(text);
  }
}

TEST_F(ScriptMessage, WhiteSpaceAroundAndExtraMembersAreFine) {
  send(" \t\r\n{\"url\":\"example.org\",\"extra\":{\"a\":[1]},\"action\":\"set-server\"}\n ");
  expect_switched_to("https://example.org/tavrin/", "https://example.org");
}

TEST_F(ScriptMessage, RefusedAddressIsLoggedAsReceivedAndChangesNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"action":"set-server","url":""})", "ignored invalid server url: "},
      {R"({"action":"set-server","url":"  ftp://example.org  "})",
       "ignored invalid server url:   ftp://example.org  "},
      // A page's own line breaks cannot forge a line of the log.
      {R"({"action":"set-server","url":"x\n[    10 ms] server changed: https://evil.example/"})",
       R"(ignored invalid server url: x\n[    10 ms] server changed: https://evil.example/)"},
  };
  for (const auto& [text, line] : cases) {
    std::filesystem::remove(folder_.file("desktop.log"));
    send(text);
    EXPECT_EQ(fakes::log_texts(folder_.path()), std::vector<std::string>{line});
    EXPECT_FALSE(fakes::read_file(state_.server_url_path).has_value());
    EXPECT_EQ(state_.current_server->get().origin, "https://example.com");
    EXPECT_EQ(state_.current_server->get().address, "https://example.com/tavrin/");
    EXPECT_TRUE(loop_->sent.empty());
  }
}

TEST_F(ScriptMessage, UnwritableFileIsLoggedAndTheSwitchGoesOn) {
  state_.server_url_path = folder_.path() + "/missing/server.url";
  send(kSetExample);
  EXPECT_EQ(fakes::log_texts(folder_.path()),
            (std::vector<std::string>{
                "server changed: https://example.org/tavrin/",
                "cannot persist server url: No such file or directory (os error 2)"}));
  EXPECT_EQ(state_.current_server->get().origin, "https://example.org");
  EXPECT_EQ(state_.current_server->get().address, "https://example.org/tavrin/");
  ASSERT_EQ(loop_->sent.size(), 1u);
}

// A proxy that notes what the current server is when Navigate is sent.
class ServerWatchingProxy : public platform::EventLoopProxy {
 public:
  ServerWatchingProxy(std::shared_ptr<const CurrentServer> server, std::vector<std::string>& seen)
      : server_(std::move(server)), seen_(seen) {}
  bool send(AppEvent) override {
    const ServerSnapshot server = server_->get();
    seen_.push_back(server.address);
    seen_.push_back(server.origin);
    return false;  // the loop has ended: dropped without a word
  }
  std::unique_ptr<platform::EventLoopProxy> clone() const override { return nullptr; }

 private:
  std::shared_ptr<const CurrentServer> server_;
  std::vector<std::string>& seen_;
};

TEST_F(ScriptMessage, TheServerIsSwitchedBeforeNavigateIsSent) {
  std::vector<std::string> seen;
  state_.proxy = std::make_unique<ServerWatchingProxy>(state_.current_server, seen);
  send(kSetExample);
  EXPECT_EQ(seen, (std::vector<std::string>{"https://example.org/tavrin/", "https://example.org"}));
  EXPECT_EQ(fakes::read_file(state_.server_url_path), "https://example.org/tavrin/");
}

}  // namespace
}  // namespace shell
