#include "app/loop_handler.h"

#include "core/log.h"
#include "core/server_picker.h"

namespace shell {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void on_app_event(LoopState& state, const AppEvent& event, platform::ControlFlow& flow) {
  std::visit(Overloaded{
                 [&](const ShowEvent&) { show_main_window(*state.window); },
                 [&](const OpenServerSettingsEvent&) {
                   const std::string current = state.current_server->get().address;
                   const std::string page = render_server_picker(current, state.manifest);
                   if (Status loaded = state.web_view->navigate_to_string(page); !loaded) {
                     append_log_line(state.logs_dir,
                                     "cannot open server settings: " + loaded.error());
                   }
                   show_main_window(*state.window);
                 },
                 [&](const OpenInBrowserEvent&) {
                   // A failed launch is dropped without a trace; the window stays as it is.
                   (void)state.open_in_browser(state.current_server->get().address);
                 },
                 [&](const NavigateEvent& navigate) {
                   append_log_line(state.logs_dir, "navigate " + navigate.server_address);
                   if (Status loaded = state.web_view->navigate(navigate.server_address); !loaded) {
                     append_log_line(state.logs_dir, "navigate failed: " + loaded.error());
                   }
                   show_main_window(*state.window);
                 },
                 [&](const QuitEvent&) { flow.set_exit(0); },
             },
             event);
}

}  // namespace

void on_loop_event(LoopState& state, const platform::LoopEvent& event,
                   platform::ControlFlow& flow) {
  if (std::holds_alternative<platform::CloseRequested>(event)) {
    // With a tray the window only hides and the tray brings it back; without one, closing ends
    // the program.
    if (state.has_tray) {
      state.window->hide();
    } else {
      flow.set_exit(0);
    }
    return;
  }
  on_app_event(state, std::get<AppEvent>(event), flow);
}

void show_main_window(platform::Window& window) {
  if (window.is_minimized())
    window.restore();
  window.show();
  if (window.is_visible() && !window.is_minimized() && !window.is_foreground()) {
    // A refused activation is asked for once more, then left alone.
    if (!window.bring_to_foreground())
      window.bring_to_foreground();
  }
}

}  // namespace shell
