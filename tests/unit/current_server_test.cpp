#include "core/current_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace shell {
namespace {

TEST(CurrentServer, HoldsTheAddressWithTheOriginDerivedFromIt) {
  CurrentServer server("https://example.com/tavrin/");
  EXPECT_EQ(server.get().address, "https://example.com/tavrin/");
  EXPECT_EQ(server.get().origin, "https://example.com");
  server.set("http://127.0.0.1:3000/notes/");
  EXPECT_EQ(server.get().address, "http://127.0.0.1:3000/notes/");
  EXPECT_EQ(server.get().origin, "http://127.0.0.1:3000");
  // No address, no origin any document shares.
  server.set("");
  EXPECT_EQ(server.get().address, "");
  EXPECT_EQ(server.get().origin, "null");
}

TEST(CurrentServer, NeverShowsTheAddressOfOneServerWithTheOriginOfAnother) {
  const std::vector<std::string> addresses = {"https://a.example/tavrin/",
                                              "http://127.0.0.1:3000/tavrin/"};
  CurrentServer server(addresses[0]);
  std::atomic<bool> done = false;
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        const ServerSnapshot seen = server.get();
        if (!seen.address.starts_with(seen.origin + "/"))
          ++mismatches;
      }
    });
  }
  for (int i = 0; i < 20000; ++i)
    server.set(addresses[i % 2]);
  done = true;
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace shell
