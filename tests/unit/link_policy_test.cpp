#include "app/link_policy.h"

#include <gtest/gtest.h>

#include <optional>

#include "fake_platform.h"

namespace shell {
namespace {

class LinkPolicy : public ::testing::Test {
 protected:
  std::shared_ptr<fakes::LauncherRecord> launcher_ = std::make_shared<fakes::LauncherRecord>();
  std::shared_ptr<CurrentServer> server_ =
      std::make_shared<CurrentServer>("https://example.com/tavrin/");
  LinkPolicyState state_{
      server_,
      std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Sso.Example.org"}),
      fakes::make_launcher(launcher_)};
};

TEST_F(LinkPolicy, KeepsInAppUrlsAndSendsForeignOnesToTheBrowser) {
  struct Case {
    std::string url;
    bool in_app;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"https://example.com/tavrin/notes", true},
      {"https://example.com?x=1", true},
      {"https://example.com#top", true},
      {"about:blank", true},
      {"data:text/html,<p>x</p>", true},
      {"blob:https://example.com/1b2c", true},
      {"https://sso.example.org/login", true},
      {"https://example.com:3000/", false},
      {"https://example.com.example.org/", false},
      {"http://example.com/", false},
      {"https://other.org/page?q=1#f", false},
      {"http://sso.example.org/", false},
      {"https://a.sso.example.org/", false},
      {"mailto:someone@example.com", false},
  };
  for (const auto& handler : {&on_navigation, &on_new_window}) {
    for (const auto& c : cases) {
      launcher_->opened.clear();
      EXPECT_EQ(handler(state_, c.url), c.in_app) << c.url;
      if (c.in_app) {
        EXPECT_TRUE(launcher_->opened.empty()) << c.url;
      } else {
        EXPECT_EQ(launcher_->opened, std::vector<std::string>{c.url});
      }
    }
  }
}

TEST_F(LinkPolicy, ReplacesALocalDocumentThatAPageMadeWithTheServer) {
  const std::shared_ptr<CurrentServer>& server = server_;
  struct Case {
    std::string url;
    std::optional<std::string> replacement;
  };
  const Case cases[] = {
      // A local document takes the origin of whoever asked for it: never the window's page.
      {"about:blank", "https://example.com/tavrin/"},
      {"about:blank#x", "https://example.com/tavrin/"},
      {"about:srcdoc", "https://example.com/tavrin/"},
      {"about:blank?x=1", "https://example.com/tavrin/"},
      {"data:text/html,<p>x</p>", "https://example.com/tavrin/"},
      // Documents whose navigation the policy saw stay.
      {"https://example.com/tavrin/", std::nullopt},
      {"https://sso.example.org/login", std::nullopt},
      {"blob:https://example.com/1b2c", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(on_page_made_document(server, c.url), c.replacement) << c.url;
  }
  // The address read is the current one, and with no server known nothing replaces it.
  server->set("http://127.0.0.1:8080/tavrin/");
  EXPECT_EQ(on_page_made_document(server, "about:blank"), "http://127.0.0.1:8080/tavrin/");
  EXPECT_EQ(on_page_made_document(std::make_shared<CurrentServer>(""), "about:blank"),
            std::nullopt);
  EXPECT_EQ(on_page_made_document(nullptr, "about:blank"), std::nullopt);
  EXPECT_TRUE(launcher_->opened.empty());
}

TEST_F(LinkPolicy, LaunchesNothingButWebAndMailAddresses) {
  const char* refused[] = {"foo-test:payload", "file:///etc/passwd", "javascript:alert(1)",
                           "ftp://example.org/", "smb://host/share", "not a url", "MAILTO",
                           "steam://run/1",
                           // A frame's own blob: document has no browser to go to either.
                           "blob:https://example.org/1b2c", "blob:https://sso.example.org/1b2c",
                           "filesystem:https://example.org/temporary/a.html"};
  for (const auto& handler : {&on_navigation, &on_new_window}) {
    for (const char* url : refused) {
      launcher_->opened.clear();
      EXPECT_FALSE(handler(state_, url)) << url;
      EXPECT_TRUE(launcher_->opened.empty()) << url;
    }
  }
  EXPECT_FALSE(on_navigation(state_, "MailTo:someone@example.com"));
  EXPECT_EQ(launcher_->opened, std::vector<std::string>{"MailTo:someone@example.com"});
}

TEST_F(LinkPolicy, FailedLaunchStillKeepsForeignUrlOut) {
  launcher_->error = "no browser";
  EXPECT_FALSE(on_navigation(state_, "https://other.org/"));
  EXPECT_FALSE(on_new_window(state_, "https://other.org/"));
  EXPECT_EQ(launcher_->opened.size(), 2u);
}

TEST_F(LinkPolicy, FollowsTheCurrentOriginAfterASwitch) {
  EXPECT_FALSE(on_navigation(state_, "http://127.0.0.1:3000/tavrin/"));
  server_->set("http://127.0.0.1:3000/tavrin/");
  launcher_->opened.clear();
  EXPECT_TRUE(on_navigation(state_, "http://127.0.0.1:3000/tavrin/"));
  EXPECT_TRUE(on_new_window(state_, "http://127.0.0.1:3000/x"));
  EXPECT_FALSE(on_navigation(state_, "https://example.com/tavrin/"));
  EXPECT_EQ(launcher_->opened, std::vector<std::string>{"https://example.com/tavrin/"});
}

}  // namespace
}  // namespace shell
