// The two address rules that run on every navigation: the normaliser (start-up and server switch,
// but also every address typed into the picker) and the in-app test of the navigation handlers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/in_app_url.h"
#include "core/server_address.h"

namespace {

const std::vector<std::string> kAuthHosts = {"oauth.yandex.ru", "passport.yandex.ru",
                                             "oauth.yandex.com", "passport.yandex.com"};

std::string long_path_url(const std::string& origin) {
  std::string url = origin;
  for (int i = 0; i < 200; ++i)
    url += "/segment" + std::to_string(i);
  return url + "/./../end?query=value#fragment";
}

void BM_NormalizeServerUrl(benchmark::State& state, std::string input) {
  for (auto _ : state)
    benchmark::DoNotOptimize(shell::normalize_server_url(input, "/tavrin"));
}
BENCHMARK_CAPTURE(BM_NormalizeServerUrl, bare_host, std::string("notes.example.com"));
BENCHMARK_CAPTURE(BM_NormalizeServerUrl, server_address,
                  std::string("https://notes.example.com/tavrin/"));
BENCHMARK_CAPTURE(BM_NormalizeServerUrl, typed_with_port_and_query,
                  std::string("  HTTP://Notes.Example.COM:8080/Tavrin//?next=1#top  "));
BENCHMARK_CAPTURE(BM_NormalizeServerUrl, short_ipv4, std::string("http://127.1:3000/tavrin"));
BENCHMARK_CAPTURE(BM_NormalizeServerUrl, idn_host, std::string("https://заметки.пример.рф/"));
// The same host in its ASCII form, whose "xn--" labels are decoded and checked again.
BENCHMARK_CAPTURE(BM_NormalizeServerUrl, ascii_form_idn_host,
                  std::string("https://xn--80akegjk7b.xn--e1afmkfd.xn--p1ai/tavrin/"));
BENCHMARK_CAPTURE(BM_NormalizeServerUrl, emoji_host, std::string("https://😀.example/"));
BENCHMARK_CAPTURE(BM_NormalizeServerUrl, long_path, long_path_url("https://notes.example.com"));

void BM_IsInAppUrl(benchmark::State& state, std::string url) {
  const std::string origin = "https://notes.example.com";
  for (auto _ : state)
    benchmark::DoNotOptimize(shell::is_in_app_url(url, origin, kAuthHosts));
}
// A local document, decided by its scheme without parsing.
BENCHMARK_CAPTURE(BM_IsInAppUrl, about_blank, std::string("about:blank"));
// Parsed: the server's own page, a sign-in page, a foreign page, an IDN host and a long path on
// another host.
BENCHMARK_CAPTURE(BM_IsInAppUrl, same_origin, std::string("https://notes.example.com/tavrin/"));
BENCHMARK_CAPTURE(BM_IsInAppUrl, sign_in_host,
                  std::string("https://oauth.yandex.ru/authorize?response_type=token&client_id=1"));
BENCHMARK_CAPTURE(BM_IsInAppUrl, foreign_page, std::string("https://www.example.org/article"));
BENCHMARK_CAPTURE(BM_IsInAppUrl, idn_host, std::string("https://новости.пример.рф/статья"));
BENCHMARK_CAPTURE(BM_IsInAppUrl, long_path_elsewhere, long_path_url("https://www.example.org"));

}  // namespace
