#include "app/tray_menu.h"

#include <gtest/gtest.h>

#include "core/accent_icon.h"
#include "fake_platform.h"

namespace shell {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;

TEST(TrayMenu, EntriesInOrderWithNameInFirstLabel) {
  const auto entries = tray_menu_entries("R&D <Notes> ");
  ASSERT_EQ(entries.size(), 5u);
  const std::pair<std::string, std::string> expected[] = {
      {"open", "Открыть R&D <Notes> "},
      {"settings", "Сменить сервер\u2026"},
      {"browser", "Открыть в браузере"},
      {"", ""},
      {"quit", "Выход"},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].id, expected[i].first) << i;
    EXPECT_EQ(entries[i].label, expected[i].second) << i;
    EXPECT_EQ(entries[i].is_separator, i == 3) << i;
  }
}

TEST(TrayTooltip, UsesTooltipUntrimmedUnlessMissingOrBlank) {
  struct Case {
    std::optional<std::string> tooltip;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "Tavrin"}, {"", "Tavrin"},
      {"   ", "Tavrin"},        {"\xC2\xA0\xE3\x80\x80\n", "Tavrin"},  // U+00A0, U+3000: blank too
      {"Notes", "Notes"},       {"  My notes  ", "  My notes  "},
  };
  for (const auto& c : cases) {
    Manifest manifest;
    manifest.name = "Tavrin";
    manifest.tray_tooltip = c.tooltip;
    EXPECT_EQ(tray_tooltip(manifest), c.expected) << c.tooltip.value_or("(none)");
  }
}

TEST(TrayTooltip, CutsToAtMost127Utf16UnitsWithoutSplittingAPair) {
  const std::string emoji = "\xF0\x9F\x93\x9D";  // U+1F4DD: two UTF-16 units
  const std::string cyrillic = "\xD0\x96";       // U+0416: one unit, two bytes
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"127 ascii kept", std::string(127, 'a'), std::string(127, 'a')},
      {"128 ascii cut", std::string(128, 'a'), std::string(127, 'a')},
      {"pair would straddle the limit", std::string(126, 'a') + emoji, std::string(126, 'a')},
      {"pair fits exactly", std::string(125, 'a') + emoji + "b", std::string(125, 'a') + emoji},
      {"two-byte characters count once",
       [&] {
         std::string s;
         for (int i = 0; i < 130; ++i)
           s += cyrillic;
         return s;
       }(),
       [&] {
         std::string s;
         for (int i = 0; i < 127; ++i)
           s += cyrillic;
         return s;
       }()},
  };
  for (const auto& c : cases) {
    Manifest manifest;
    manifest.name = c.text;
    EXPECT_EQ(tray_tooltip(manifest), c.expected) << c.name;
    manifest.name = "x";
    manifest.tray_tooltip = c.text;
    EXPECT_EQ(tray_tooltip(manifest), c.expected) << c.name << " (tooltip)";
  }
}

TEST(MenuItemEvent, MapsTheFourIdsByteForByte) {
  EXPECT_TRUE(std::holds_alternative<ShowEvent>(*menu_item_event("open")));
  EXPECT_TRUE(std::holds_alternative<OpenServerSettingsEvent>(*menu_item_event("settings")));
  EXPECT_TRUE(std::holds_alternative<OpenInBrowserEvent>(*menu_item_event("browser")));
  EXPECT_TRUE(std::holds_alternative<QuitEvent>(*menu_item_event("quit")));
  for (const char* unknown : {"", "Open", "quit ", "separator", "show"})
    EXPECT_FALSE(menu_item_event(unknown).has_value()) << unknown;
}

class BuiltTray : public ::testing::Test {
 protected:
  Manifest manifest_ = [] {
    Manifest manifest;
    manifest.name = "Tavrin";
    manifest.tray_tooltip = "Tavrin tray";
    manifest.accent = {109, 94, 252};
    return manifest;
  }();
  fakes::FakePlatform platform_;
  std::unique_ptr<platform::EventLoopProxy> proxy() {
    return std::make_unique<fakes::FakeEventLoopProxy>(platform_.loop);
  }
};

TEST_F(BuiltTray, AsksThePlatformWithIconTooltipAndMenu) {
  auto tray = build_tray(platform_, proxy(), manifest_);
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(platform_.tray->spec.has_value());
  EXPECT_EQ(platform_.tray->spec->icon_rgba, make_accent_icon({109, 94, 252}));
  EXPECT_EQ(platform_.tray->spec->tooltip, "Tavrin tray");
  ASSERT_EQ(platform_.tray->spec->menu.size(), 5u);
  EXPECT_EQ(platform_.tray->spec->menu[0].label, "Открыть Tavrin");
  EXPECT_EQ(platform_.tray->handler_installs, 1);
}

TEST_F(BuiltTray, MenuChoicesSendTheirEventsAndUnknownIdsNothing) {
  auto tray = build_tray(platform_, proxy(), manifest_);
  ASSERT_NE(tray, nullptr);
  for (const char* id : {"open", "nonsense", "settings", "browser", "", "quit"})
    platform_.tray->choose(id);

  const auto& sent = platform_.loop->sent;
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<ShowEvent>(sent[0]));
  EXPECT_TRUE(std::holds_alternative<OpenServerSettingsEvent>(sent[1]));
  EXPECT_TRUE(std::holds_alternative<OpenInBrowserEvent>(sent[2]));
  EXPECT_TRUE(std::holds_alternative<QuitEvent>(sent[3]));
}

TEST_F(BuiltTray, OnlyALeftButtonReleaseClickSendsShow) {
  auto tray = build_tray(platform_, proxy(), manifest_);
  ASSERT_NE(tray, nullptr);
  struct Case {
    TrayEvent event;
    bool sends_show;
  };
  const Case cases[] = {
      {{TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Released}, true},
      {{TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Pressed}, false},
      {{TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Released}, false},
      {{TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Released}, false},
      {{TrayEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Released}, false},
      {{TrayEvent::Kind::Enter, MouseButton::Left, ButtonState::Released}, false},
      {{TrayEvent::Kind::Move, MouseButton::Left, ButtonState::Released}, false},
      {{TrayEvent::Kind::Leave, MouseButton::Left, ButtonState::Released}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    platform_.loop->sent.clear();
    platform_.tray->report(cases[i].event);
    ASSERT_EQ(platform_.loop->sent.size(), cases[i].sends_show ? 1u : 0u) << i;
    if (cases[i].sends_show) {
      EXPECT_TRUE(std::holds_alternative<ShowEvent>(platform_.loop->sent[0]));
    }
  }
}

TEST_F(BuiltTray, SendsAfterTheLoopEndedAreDropped) {
  auto tray = build_tray(platform_, proxy(), manifest_);
  ASSERT_NE(tray, nullptr);
  platform_.loop->ended = true;
  platform_.tray->choose("quit");
  platform_.tray->report({TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Released});
  EXPECT_TRUE(platform_.loop->sent.empty());
  EXPECT_EQ(platform_.loop->dropped, 2);
}

TEST_F(BuiltTray, NoTrayMeansNoHandlersAndNoProxyKept) {
  platform_.tray_unavailable = true;
  std::weak_ptr<fakes::EventLoopRecord> loop = platform_.loop;
  const int proxies_before = platform_.loop->proxies_made;
  EXPECT_EQ(build_tray(platform_, proxy(), manifest_), nullptr);
  EXPECT_EQ(platform_.loop->proxies_made, proxies_before + 1);  // the handed-in proxy only
  EXPECT_EQ(platform_.tray->handler_installs, 0);
  EXPECT_EQ(loop.use_count(), 1) << "the proxy must be released when no tray came back";
  ASSERT_TRUE(platform_.last_tray_spec.has_value());
  EXPECT_EQ(platform_.last_tray_spec->tooltip, "Tavrin tray");
}

}  // namespace
}  // namespace shell
