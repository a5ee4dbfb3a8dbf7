#pragma once

// The ipc channel from the main view's documents to the shell: its scheme, the per-run secret,
// the scripts that define window.ipc, the main view page's request interceptor that takes the
// messages, and the profile's scheme handler that answers the requests.

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <string>

namespace shell::qt {

inline constexpr char kIpcScheme[] = "velmora-ipc";

// Registers the channel's scheme; must run before QApplication exists.
void register_ipc_scheme();

// Answers every request of the channel's scheme, from whichever page of the profile, with an
// empty reply; the messages are taken before, by the main view page's interceptor.
class IpcReplies : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// Set on the main view's page only, it sees the requests of that page's documents (frames
// included) and never those of a pop-up's; a message is a request of the script's own form that
// carries this run's secret. The sender is described by what the engine vouches for, never by the
// message.
class IpcChannel : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  // `initiator`: the sending document's origin, empty when it is opaque; `top_level_url`: the URL
  // of the top-level document of its window, as the engine reports it.
  using Receiver = std::function<void(const QUrl& initiator, const QUrl& top_level_url,
                                      const std::string& text)>;

  explicit IpcChannel(Receiver receiver);

  // Run first in each top-level document of the main view: defines window.ipc, whose postMessage
  // sends text with the secret (a text of at most 32 Ki UTF-16 code units; a longer one is
  // dropped). Nothing it uses can be replaced or watched by the page.
  std::string top_level_script() const;
  // Run first in each frame: defines window.ipc, whose postMessage does nothing. It holds no
  // secret.
  static std::string frame_script();

  // The profile's handler of the channel's scheme.
  IpcReplies& replies() { return replies_; }

  // Called by the engine on the UI thread for every request of the page.
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  // Known only to the top-level documents of the main view, through their script.
  const std::string secret_;
  Receiver receiver_;
  IpcReplies replies_;
};

}  // namespace shell::qt
