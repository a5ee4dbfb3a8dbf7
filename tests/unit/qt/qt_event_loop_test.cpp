#include "qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace shell::qt {
namespace {

// The one application object of the test program (Qt allows one per process).
void ensure_application() {
  static int argc = 1;
  static char name[] = "qt_unit_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

TEST(QtEventLoop, EventsSentBeforeTheLoopRunsReachItsHandlerInOrder) {
  ensure_application();
  QtEventLoop loop;
  std::unique_ptr<platform::EventLoopProxy> proxy = loop.create_proxy();
  ASSERT_TRUE(proxy->send(ShowEvent{}));
  ASSERT_TRUE(proxy->send(NavigateEvent{"https://example.com/tavrin/"}));
  // Start-up may run the event queue before the loop does (the engine does while it builds the
  // view); these two are delivered then, the last one only by the loop.
  QCoreApplication::processEvents();
  ASSERT_TRUE(proxy->send(QuitEvent{}));

  // A loop that never gets the events would wait forever: it is ended after a while.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  deadline.start(5000);

  std::vector<std::size_t> seen;
  const int code = loop.run([&](const platform::LoopEvent& event, platform::ControlFlow& flow) {
    const AppEvent& app_event = std::get<AppEvent>(event);
    seen.push_back(app_event.index());
    if (std::holds_alternative<QuitEvent>(app_event))
      flow.set_exit(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(seen, (std::vector<std::size_t>{AppEvent(ShowEvent{}).index(),
                                            AppEvent(NavigateEvent{}).index(),
                                            AppEvent(QuitEvent{}).index()}));
  EXPECT_FALSE(proxy->send(ShowEvent{})) << "the loop has ended";
}

}  // namespace
}  // namespace shell::qt
