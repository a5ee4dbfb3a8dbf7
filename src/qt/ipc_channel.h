#pragma once

// The ipc channel from the main view's documents to the shell: its scheme, the per-run secret,
// the script that defines window.ipc, and the scheme handler that receives what it posts.

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <string>

namespace shell::qt {

inline constexpr char kIpcScheme[] = "velmora-ipc";

// Registers the channel's scheme; must run before QApplication exists.
void register_ipc_scheme();

// Receives ipc.postMessage texts; the sender's origin comes from the engine (the request's
// initiator), never from the message.
class IpcChannel : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  // Called for every message that carries this run's secret, with the sender's URL as the engine
  // reports it.
  using Receiver = std::function<void(const QUrl& initiator, const std::string& text)>;

  explicit IpcChannel(Receiver receiver);

  // The script, run first in every document of the main view, that defines window.ipc.
  std::string script() const;

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  // Known only to the documents of the main view, through the script.
  const std::string secret_;
  Receiver receiver_;
};

}  // namespace shell::qt
