#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace shell {

// Which server the window shows: its address (as the normaliser writes it) and the origin of
// that address, always of the same server.
struct ServerSnapshot {
  std::string address;
  std::string origin;
};

// The current server, shared by reference count among start-up, every policy that asks which
// server is current and the script-message handler, the one writer. `set` derives the origin and
// replaces both under one lock; `get` copies both out under it: no reader ever sees the address
// of one server with the origin of another, and nobody works on the values while holding the lock.
class CurrentServer {
 public:
  explicit CurrentServer(std::string address);

  void set(std::string address);
  ServerSnapshot get() const;

 private:
  mutable std::mutex mutex_;
  ServerSnapshot server_;
};

}  // namespace shell
