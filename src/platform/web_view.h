#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace shell::platform {

// The permissions a page can ask the engine for (the Qt layer maps the engine's features onto
// these; any feature not named here asks as Unknown). Reading the clipboard is no request: the
// page's settings refuse it.
enum class PermissionKind {
  Unknown,
  Microphone,
  Camera,
  Geolocation,
  Notifications,
};

enum class PermissionDecision { Allow, Deny };

enum class PageLoadPhase { Started, Finished };

// Who posted a script message, as the engine knows it (never as the page claims it).
struct ScriptMessageSender {
  // The sending document's origin (scheme://host[:port], a "/" may follow); empty when the origin
  // is opaque (a sandboxed document, one loaded from a string).
  std::string origin;
  // The URL of the top-level document of the sender's window.
  std::string top_level_url;
  // True when that top-level document is the one that the shell loaded with navigate_to_string
  // and it is still the one shown in the main view.
  bool top_level_is_shown_string_document = false;
};

// A document answered from memory instead of the network: HTML in UTF-8, shown under the
// requested URL and kept in no cache, so a reload asks for it again.
struct DocumentResponse {
  std::shared_ptr<const std::string> body;
};

// A download a page of the view (or of its pop-ups) starts, with what the engine and the desktop
// say of it.
struct DownloadRequest {
  std::string url;              // what is downloaded, as the engine reports it
  bool from_main_view = false;  // started by the main view's page (or a frame of it), no pop-up
  // The download is what a frame's own navigation brought (the frame went to an address that
  // answered with a file), not the top-level document's.
  bool from_frame_navigation = false;
  std::string suggested_name;  // as the engine suggests it (from the link or the response)
  // The file the engine writes beside the chosen one until the download is done is the chosen
  // name followed by this.
  std::string temporary_suffix;
  std::string folder;       // the desktop's download folder; empty when it names none
  std::string home_folder;  // the user's home folder
  // How many times the user has pressed a key or a mouse button in the main window so far.
  std::uint64_t user_inputs = 0;
};

struct WebViewHandlers {
  // A page or frame asks for a permission; decided without a prompt.
  std::function<PermissionDecision(PermissionKind)> permission;
  // A new document starts loading (Started) or a top-level navigation ended (Finished); `url` is
  // the view's current document address at that moment.
  std::function<void(PageLoadPhase, const std::string& url)> page_load;
  // Every top-level navigation of the view and of its pop-ups, redirects and the shell's own loads
  // included; false cancels it.
  std::function<bool(const std::string& url)> navigation;
  // A local document (about:) that the view did not load itself has become the top-level page:
  // a page sent the window there, and the engine asks `navigation` nothing for such an address.
  // Returns the address the view loads in its place, or nothing to keep it.
  std::function<std::optional<std::string>(const std::string& url)> page_made_document;
  // window.open and links aimed at a new window; true lets the engine open its own pop-up with
  // the page as opener, false opens nothing.
  std::function<bool(const std::string& url)> new_window;
  // Where to save a download: the full path of a file that does not exist yet (nor its temporary
  // file), or nothing to refuse it.
  std::function<std::optional<std::string>(const DownloadRequest&)> download;
  // Text posted with ipc.postMessage by a top-level document of the main view (frames have the
  // channel too, but it sends nothing; pop-ups have none); whether to take it is the handler's.
  std::function<void(const ScriptMessageSender&, const std::string& text)> script_message;
};

// What the user may do in the view beyond the page itself.
struct WebViewSettings {
  bool scripts_enabled = false;
  // The developer tools' entries (inspect, view source) in the default context menu.
  bool dev_tools = false;
  // Zoom with Ctrl and the mouse wheel. (The view binds no zoom keys, so Ctrl with plus or minus
  // never zooms.)
  bool zoom_control = false;
  // Zoom with a pinch of the touchpad.
  bool pinch_zoom = false;
  // The engine's context menu on a right click.
  bool default_context_menus = false;
  // The browser's keys and mouse buttons: reload (F5, Ctrl+R), reload without the cache
  // (Shift+F5, Ctrl+Shift+R), back and forward (Alt+Left, Alt+Right, the mouse's back and forward
  // buttons).
  bool accelerator_keys = false;
};

struct WebViewSpec {
  std::string profile_folder;  // the browser profile: cookies, storage, caches, service workers
  std::string language;        // browser language, e.g. "ru-RU"
  std::string start_url;
  std::uint8_t background_rgba[4] = {0, 0, 0, 255};
  WebViewSettings settings;
  // Run at the creation of every document of the main view, frames included, before the
  // document's own scripts, after the host's own channel script that defines `ipc`.
  std::vector<std::string> scripts;
  WebViewHandlers handlers;
};

// Asked for every top-level document request of the main view, with the request URI (which has
// no fragment); an answer replaces the network.
using DocumentRequestHandler =
    std::function<std::optional<DocumentResponse>(const std::string& uri)>;

// The main view, filling the main window.
class WebView {
 public:
  virtual ~WebView() = default;
  // Starts loading a URL; an error when the request is refused at once.
  virtual Status navigate(const std::string& url) = 0;
  // Starts loading an HTML document given as text; it has no network origin.
  virtual Status navigate_to_string(const std::string& html) = 0;
  // Installs the document-request handler; called once, before the first navigation.
  virtual Status set_document_request_handler(DocumentRequestHandler handler) = 0;
};

}  // namespace shell::platform
