#include "app/embedded_page.h"

#include <gtest/gtest.h>

#include "core/assets.h"
#include "fake_platform.h"

namespace shell {
namespace {

TEST(EmbeddedPageRequest, MatchesTheServerPathOnTheSameSchemeHostAndPort) {
  struct Case {
    const char* server;
    const char* request;
    bool matches;
  };
  const Case cases[] = {
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin", true},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin/", true},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin/index.html", true},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin/?x=1", true},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin#top", true},
      {"http://127.0.0.1:3000/tavrin/", "http://user:pw@127.0.0.1:3000/tavrin/", true},
      {"http://127.0.0.1:3000/tavrin/", "HTTP://127.0.0.1:3000/tavrin/", true},
      {"http://127.0.0.1:3000/tavrin/", "http://0x7f.1:3000/tavrin/", true},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/a/../tavrin/", true},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin/notes", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin/index.htm", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/Tavrin/", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrinx", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/widget", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin//", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/tavrin/index.html/", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3000/%74avrin/", false},
      {"http://127.0.0.1:3000/tavrin/", "http://localhost:3000/tavrin/", false},
      {"http://127.0.0.1:3000/tavrin/", "http://127.0.0.1:3001/tavrin/", false},
      {"http://127.0.0.1:3000/tavrin/", "https://127.0.0.1:3000/tavrin/", false},
      {"http://127.0.0.1:3000/tavrin/", "not a url", false},
      {"http://127.0.0.1:3000/", "http://127.0.0.1:3000/", true},
      {"http://127.0.0.1:3000/", "http://127.0.0.1:3000", true},
      {"http://127.0.0.1:3000/", "http://127.0.0.1:3000/index.html", true},
      {"http://127.0.0.1:3000/", "http://127.0.0.1:3000/x", false},
      {"http://127.0.0.1:3000/", "http://localhost:3000/", false},
      {"http://127.0.0.1:3000/", "http://127.0.0.1:3001/", false},
      {"http://127.0.0.1:3000/", "https://127.0.0.1:3000/", false},
      {"http://127.0.0.1/tavrin/", "http://127.0.0.1:80/tavrin/", true},
      {"https://example.com/tavrin/", "https://EXAMPLE.com:443/tavrin", true},
      {"https://example.com/tavrin/", "https://example.com:80/tavrin/", false},
      {"http://[::1]:3000/tavrin/", "http://[0:0::1]:3000/tavrin/", true},
      {"", "http://127.0.0.1:3000/", false},
      // The engine escapes "|", "^" and a bare "%" where the URL Standard does not.
      {"http://127.0.0.1:3000/a|b^c/", "http://127.0.0.1:3000/a%7Cb%5Ec/", true},
      {"http://127.0.0.1:3000/a|b^c/", "http://127.0.0.1:3000/a|b^c/index.html", true},
      {"http://127.0.0.1:3000/a%zz/", "http://127.0.0.1:3000/a%25zz/", true},
      {"http://127.0.0.1:3000/a|b/", "http://127.0.0.1:3000/a%7cb/", false},
      {"http://127.0.0.1:3000/a|b/", "http://127.0.0.1:3000/a%7Cbc/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_embedded_page_request(c.request, CurrentServer(c.server).get()), c.matches)
        << c.request << " for " << c.server;
  }
}

class RegisteredPage : public ::testing::Test {
 protected:
  fakes::ScratchFolder logs_;
  std::shared_ptr<fakes::WebViewRecord> record_ = std::make_shared<fakes::WebViewRecord>();
  fakes::FakeWebView web_view_{record_};
  std::shared_ptr<CurrentServer> current_server_ =
      std::make_shared<CurrentServer>("http://127.0.0.1:3000/tavrin/");
};

TEST_F(RegisteredPage, AnswersMatchingRequestsWithThePageBytesAndLogsEach) {
  register_embedded_page(web_view_, current_server_, logs_.path());
  EXPECT_EQ(record_->handler_installs, 1);

  const auto first = record_->request_document("http://127.0.0.1:3000/tavrin/?x=1#f");
  const auto second = record_->request_document("HTTP://127.0.0.1:3000/tavrin");
  EXPECT_FALSE(record_->request_document("http://127.0.0.1:3000/tavrin/notes").has_value());
  EXPECT_FALSE(record_->request_document("http://127.0.0.1:3000/api/notes").has_value());

  ASSERT_TRUE(first && first->body);
  ASSERT_TRUE(second && second->body);
  EXPECT_EQ(*first->body, embedded_page_bytes());
  EXPECT_EQ(first->body, second->body) << "the page is copied once, at registration";
  EXPECT_EQ(fakes::log_texts(logs_.path()),
            (std::vector<std::string>{
                "embedded ui served for http://127.0.0.1:3000/tavrin/?x=1#f",
                "embedded ui served for HTTP://127.0.0.1:3000/tavrin",
            }));
}

TEST_F(RegisteredPage, ServedBytesAreThoseOfThePageFile) {
  const auto file = fakes::read_file(EMBEDDED_PAGE_PATH);
  if (!file)
    GTEST_SKIP() << "the assembled page file is not at " << EMBEDDED_PAGE_PATH;
  register_embedded_page(web_view_, current_server_, logs_.path());
  const auto response = record_->request_document("http://127.0.0.1:3000/tavrin/");
  ASSERT_TRUE(response && response->body);
  EXPECT_EQ(*response->body, *file);
}

TEST_F(RegisteredPage, FollowsAServerSwitchWithoutReRegistering) {
  register_embedded_page(web_view_, current_server_, logs_.path());
  current_server_->set("https://example.com/notes/");
  EXPECT_FALSE(record_->request_document("http://127.0.0.1:3000/tavrin/").has_value());
  EXPECT_TRUE(record_->request_document("https://example.com/notes/index.html").has_value());
  EXPECT_EQ(record_->handler_installs, 1);
}

TEST_F(RegisteredPage, FailedInstallIsLogged) {
  record_->document_handler_error = "no interception (code 7)";
  register_embedded_page(web_view_, current_server_, logs_.path());
  EXPECT_EQ(fakes::log_texts(logs_.path()),
            std::vector<std::string>{"embedded ui: handler failed: no interception (code 7)"});
}

}  // namespace
}  // namespace shell
