#include "app/page_load_log.h"

#include "core/log.h"

namespace shell {

void on_page_load(const std::string& logs_dir, platform::PageLoadPhase phase,
                  const std::string& url) {
  const char* phase_text = phase == platform::PageLoadPhase::Started ? "started" : "finished";
  append_log_line(logs_dir, std::string("page load ") + phase_text + " " + url);
}

}  // namespace shell
