#include "main/startup.h"
#include "qt/qt_platform.h"

int main(int /*argc*/, char** argv) {
  shell::qt::QtPlatform platform(argv[0]);
  return shell::run_shell(platform);
}
