#include "core/current_server.h"

#include "core/origin.h"

namespace shell {

CurrentServer::CurrentServer(std::string address) {
  set(std::move(address));
}

void CurrentServer::set(std::string address) {
  // Derived before the lock is taken, so the lock covers only the replacement.
  std::string origin = document_origin(address);
  std::lock_guard lock(mutex_);
  server_.address = std::move(address);
  server_.origin = std::move(origin);
}

ServerSnapshot CurrentServer::get() const {
  std::lock_guard lock(mutex_);
  return server_;
}

}  // namespace shell
