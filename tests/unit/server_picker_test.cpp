#include "core/server_picker.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
    ++count;
  return count;
}

Manifest test_manifest() {
  Manifest manifest;
  manifest.name = "Tavrin";
  manifest.default_server = "https://tavrin.app";
  manifest.app_path = "/tavrin";
  return manifest;
}

TEST(RenderServerPicker, IsACompleteRussianDocumentWithoutExternalResources) {
  const std::string page = render_server_picker("https://example.com/tavrin/", test_manifest());
  EXPECT_EQ(page.rfind("<!doctype html>\n<html lang=\"ru\">", 0), 0u);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_TRUE(contains(page, "<meta charset=\"utf-8\">"));
  EXPECT_TRUE(contains(page, "<title>Tavrin — сервер</title>"));
  EXPECT_TRUE(contains(page, "<h1>Tavrin — сервер</h1>"));
  EXPECT_TRUE(contains(
      page, "Где хранятся данные приложения. По умолчанию — <code>https://tavrin.app</code>."));
  EXPECT_TRUE(contains(page, ">Адрес сервера</label>"));
  EXPECT_TRUE(contains(page, ">Подключиться</button>"));
  EXPECT_TRUE(contains(page, ">Сбросить по умолчанию</button>"));
  EXPECT_TRUE(
      contains(page, "Можно ввести только хост — приложение откроет <code>/tavrin</code>."));
  for (const char* external : {"src=", "href=", "@import", "url("})
    EXPECT_FALSE(contains(page, external)) << external;
}

TEST(RenderServerPicker, FieldStartsWithCurrentAddressAndFormPostsItAsTyped) {
  const std::string page = render_server_picker("https://example.com/tavrin/", test_manifest());
  EXPECT_TRUE(contains(page,
                       "type=\"url\" value=\"https://example.com/tavrin/\" "
                       "placeholder=\"https://tavrin.app\" spellcheck=\"false\" "
                       "autocomplete=\"url\" autofocus>"));
  EXPECT_TRUE(contains(page, "data-default=\"https://tavrin.app\""));
  // A bare host, which the note invites, must reach the shell: no engine URL validation.
  EXPECT_TRUE(contains(page, "<form id=\"picker\" novalidate>"));
  EXPECT_TRUE(contains(page, "event.preventDefault();"));
  EXPECT_TRUE(contains(
      page,
      "window.ipc.postMessage(JSON.stringify({ action: \"set-server\", url: field.value }));"));
  // Reset only fills the field.
  EXPECT_EQ(count_of(page, "postMessage"), 1u);
}

TEST(RenderServerPicker, EscapesEachArgumentInOrderAndNeverTheApostrophe) {
  Manifest manifest = test_manifest();
  manifest.name = "R&D <Notes> \"q\" 'a'";
  manifest.default_server = "https://a.example/?x=\"1\"&y='2'";
  manifest.app_path = "/p&<q>\"";
  const std::string page = render_server_picker("&lt;\"cur\">", manifest);

  EXPECT_TRUE(contains(page, "<title>R&amp;D &lt;Notes&gt; \"q\" 'a' — сервер</title>"));
  EXPECT_TRUE(contains(page, "<h1>R&amp;D &lt;Notes&gt; \"q\" 'a' — сервер</h1>"));

  const std::string default_server = "https://a.example/?x=&quot;1&quot;&amp;y='2'";
  EXPECT_TRUE(contains(page, "По умолчанию — <code>" + default_server + "</code>."));
  EXPECT_TRUE(contains(page, "placeholder=\"" + default_server + "\""));
  EXPECT_TRUE(contains(page, "data-default=\"" + default_server + "\""));
  EXPECT_TRUE(contains(page, "value=\"&amp;lt;&quot;cur&quot;&gt;\""));
  EXPECT_TRUE(contains(page, "приложение откроет <code>/p&amp;&lt;q&gt;&quot;</code>."));
}

TEST(RenderServerPicker, ArgumentsAreFilledOnceEvenWhenTheyLookLikePlaceholders) {
  Manifest manifest = test_manifest();
  manifest.name = "{1}{2}";
  const std::string page = render_server_picker("{0}", manifest);
  EXPECT_TRUE(contains(page, "<h1>{1}{2} — сервер</h1>"));
  EXPECT_TRUE(contains(page, "value=\"{0}\""));
}

}  // namespace
}  // namespace shell
