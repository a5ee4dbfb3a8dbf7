#pragma once

#include <string>
#include <variant>

namespace shell {

// The event loop's application events, sent through the event-loop proxy and handled only by
// on_loop_event.
struct ShowEvent {};
struct OpenServerSettingsEvent {};
struct OpenInBrowserEvent {};
struct NavigateEvent {
  std::string server_address;
};
struct QuitEvent {};

using AppEvent =
    std::variant<ShowEvent, OpenServerSettingsEvent, OpenInBrowserEvent, NavigateEvent, QuitEvent>;

}  // namespace shell
