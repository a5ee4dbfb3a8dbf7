#include "core/init_scripts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_platform.h"

namespace shell {
namespace {

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
    ++count;
  return count;
}

TEST(SanitizeBridgeName, KeepsAsciiLettersDigitsAndUnderscoreOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"TavrinDesktop", "TavrinDesktop"},
      {"Tavrin Desktop", "TavrinDesktop"},
      {"notes-bridge.x", "notesbridgex"},
      {"_a1_", "_a1_"},
      {"Заметки", ""},
      {"Мой_App2", "_App2"},
      {"!@#$%^&*()", ""},
      {"a\"b';c</script>", "abcscript"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(sanitize_bridge_name(text), expected) << text;
}

TEST(BuildInitScript, WithoutTokenIsLineFeedThenMainPartWithBridgeNameTwice) {
  const std::string script = build_init_script(std::nullopt, "https://example.com", "Bridge_1");
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(script[0], '\n');
  EXPECT_EQ(script.find("cw_user_token"), std::string::npos);
  EXPECT_EQ(count_of(script, "window[\"Bridge_1\"]"), 2u);
  EXPECT_NE(script.find("window.__VELMORA_DESKTOP__ = true;"), std::string::npos);
  EXPECT_NE(script.find("velmora_app_sw_cleared"), std::string::npos);
  EXPECT_NE(script.find("JSON.stringify({ action: \"set-server\", url: String(url || \"\") })"),
            std::string::npos);
}

TEST(BuildInitScript, SeedComesFirstWithOriginAndTokenAsStringLiterals) {
  const std::string script =
      build_init_script(std::string("tok-123"), "http://127.0.0.1:3000", "TavrinDesktop");
  const size_t line_feed = script.find("\n})();\n");
  ASSERT_NE(line_feed, std::string::npos) << "the seed must end before the main part";
  const std::string seed = script.substr(0, line_feed + 6);
  const std::string main_part = script.substr(line_feed + 7);

  EXPECT_NE(seed.find("if (location.origin !== \"http://127.0.0.1:3000\") return;"),
            std::string::npos);
  EXPECT_NE(seed.find("storage.setItem(\"cw_user_token\", \"tok-123\");"), std::string::npos);
  EXPECT_EQ(seed.find("TavrinDesktop"), std::string::npos);
  EXPECT_EQ(main_part.find("tok-123"), std::string::npos);
  EXPECT_EQ(main_part,
            build_init_script(std::nullopt, "http://127.0.0.1:3000", "TavrinDesktop").substr(1));
}

TEST(BuildInitScript, EscapesTokenSoItCannotLeaveItsLiteralOrTheScript) {
  const std::string token = "a\"b\\c\nd</script><!--e\x01";
  const std::string script = build_init_script(token, "https://example.com", "B");

  const std::string prefix = "storage.setItem(\"cw_user_token\", ";
  const size_t start = script.find(prefix);
  ASSERT_NE(start, std::string::npos);
  const size_t literal_start = start + prefix.size();
  const size_t literal_end = script.find(");\n", literal_start);
  ASSERT_NE(literal_end, std::string::npos);
  const std::string literal = script.substr(literal_start, literal_end - literal_start);

  EXPECT_EQ(literal, R"("a\"b\\c\nd\u003c/script>\u003c!--e\u0001")");
  EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), token);
  EXPECT_EQ(script.find("</script"), std::string::npos);
  EXPECT_EQ(script.find("<!--"), std::string::npos);
}

TEST(BuildInitScript, TokenThatIsNotUtf8LeavesOnlyTheMainPart) {
  const std::string no_token = build_init_script(std::nullopt, "https://example.com", "B");
  EXPECT_EQ(build_init_script(std::string("ab\xFF"), "https://example.com", "B"), no_token);
  EXPECT_EQ(build_init_script(std::string("ok"), "https://\xC0.com", "B"), no_token);
}

TEST(BuildInitScript, ValuesThatLookLikeTemplateMarkersStayAsTheyAre) {
  const std::string script = build_init_script(std::string("@ORIGIN@ @BRIDGE@"), "o", "B");
  EXPECT_NE(script.find("\"@ORIGIN@ @BRIDGE@\""), std::string::npos);
  EXPECT_NE(script.find("location.origin !== \"o\""), std::string::npos);
}

TEST(ReadIdentityToken, TakesTrimmedUtf8ContentAndNeverLogsIt) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no token.txt
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"blank", " \r\n\t\xC2\xA0", std::nullopt},
      {"not utf-8", "tok\xFF", std::nullopt},
      {"plain", "secret-token", "secret-token"},
      {"trimmed", "  secret token\r\n", "secret token"},
      {"inner line feed kept", "sec\nret\n", "sec\nret"},
  };
  for (const auto& c : cases) {
    fakes::ScratchFolder data;
    const std::string logs = data.path();
    if (c.file)
      fakes::write_file(data.file("token.txt"), *c.file);

    EXPECT_EQ(read_identity_token(data.path(), logs), c.expected) << c.name;

    const auto log = fakes::log_texts(logs);
    if (c.expected) {
      EXPECT_EQ(log, std::vector<std::string>{"identity token: using token.txt"}) << c.name;
    } else {
      EXPECT_TRUE(log.empty()) << c.name;
    }
    const std::string whole_log = fakes::read_file(logs + "/desktop.log").value_or("");
    EXPECT_EQ(whole_log.find("secret"), std::string::npos) << c.name;
  }
}

TEST(ReadIdentityToken, FolderInPlaceOfTheFileGivesNoToken) {
  fakes::ScratchFolder data;
  std::filesystem::create_directory(data.file("token.txt"));
  EXPECT_EQ(read_identity_token(data.path(), data.path()), std::nullopt);
  EXPECT_TRUE(fakes::log_texts(data.path()).empty());
}

}  // namespace
}  // namespace shell
