#include "qt/qt_platform.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPixmap>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QShortcut>

#include "core/browser_args.h"
#include "core/files.h"
#include "core/graphics.h"
#include "qt/browser_launcher.h"
#include "qt/ipc_channel.h"
#include "qt/qt_event_loop.h"
#include "qt/qt_tray.h"
#include "qt/qt_web_view.h"
#include "qt/qt_window.h"

namespace shell::qt {

QtPlatform::QtPlatform(const char* program_name) : environment_(process_environment()) {
  // The program reads no command-line arguments: Qt gets the program name only. The room stays
  // unwritten: only the entries in use and the null after them are set.
  argv_.reset(new char*[kArgumentRoom]);
  argv_[argc_++] = argument_texts_.emplace_back(program_name).data();
  argv_[argc_] = nullptr;
  register_ipc_scheme();
  // Set, this would replace the arguments the view is given (and reach every program started).
  qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // A start from a terminal prints only real problems: not the engine's description of its
  // graphics context, nor the engine's own error chatter (see hand_engine_arguments). A user who
  // sets Qt's logging rules is diagnosing, and gets everything.
  quiet_ = !qEnvironmentVariableIsSet("QT_LOGGING_RULES");
  if (quiet_)
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt's shader cache would live in the user's cache folder; nothing may be written outside the
  // data folder, and the cache only saves a few milliseconds of shader compiling per start.
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
}

QtPlatform::~QtPlatform() = default;

QApplication& QtPlatform::application() {
  if (!application_) {
    application_ = std::make_unique<QApplication>(argc_, argv_.get());
    // Hiding the main window or closing a pop-up never ends the program; the loop decides.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  return *application_;
}

void QtPlatform::show_message(const std::string& title, const std::string& text, bool is_error) {
  application();
  QMessageBox box(is_error ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
  // The texts carry paths and names from outside; markup in them is shown, never rendered.
  box.setTextFormat(Qt::PlainText);
  // Like the system message boxes of other desktops, Ctrl+C copies the title and the text.
  QShortcut copy(QKeySequence::Copy, &box);
  QObject::connect(&copy, &QShortcut::activated, [&box] {
    QGuiApplication::clipboard()->setText(box.windowTitle() + QStringLiteral("\n\n") + box.text());
  });
  box.exec();
}

std::unique_ptr<platform::EventLoop> QtPlatform::create_event_loop() {
  application();
  return std::make_unique<QtEventLoop>();
}

Result<std::unique_ptr<platform::Window>> QtPlatform::create_window(
    const platform::WindowSpec& spec, platform::EventLoop& loop) {
  auto* qt_loop = dynamic_cast<QtEventLoop*>(&loop);
  if (qt_loop == nullptr)
    return Result<std::unique_ptr<platform::Window>>::fail("no event loop");
  auto widget = std::make_unique<MainWindowWidget>(
      [qt_loop] { qt_loop->dispatch(platform::CloseRequested{}); });
  widget->setWindowTitle(QString::fromStdString(spec.title));
  widget->setMinimumSize(spec.min_inner_width, spec.min_inner_height);
  widget->resize(spec.inner_width, spec.inner_height);
  if (spec.icon_rgba && spec.icon_rgba->size() == 32 * 32 * 4) {
    const QImage image(spec.icon_rgba->data(), 32, 32, QImage::Format_RGBA8888);
    widget->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
  }
  widget->show();
  if (widget->windowHandle() == nullptr)
    return Result<std::unique_ptr<platform::Window>>::fail("the window system refused the window");
  return Result<std::unique_ptr<platform::Window>>::ok(
      std::make_unique<QtWindow>(std::move(widget)));
}

Status QtPlatform::configure_engine(const std::string& browser_args) {
  QApplication& app = application();
  choose_rendering();
  if (Status handed = hand_engine_arguments(browser_args); !handed)
    return handed;
  input_filter_ = std::make_unique<ViewInputFilter>();
  app.installEventFilter(input_filter_.get());
  return Status::ok();
}

Result<std::unique_ptr<platform::WebView>> QtPlatform::create_web_view(platform::Window& window,
                                                                       platform::WebViewSpec spec) {
  auto* qt_window = dynamic_cast<QtWindow*>(&window);
  if (qt_window == nullptr)
    return Result<std::unique_ptr<platform::WebView>>::fail("no main window to host the view");
  // The view calls every handler unchecked from here on.
  const platform::WebViewHandlers& handlers = spec.handlers;
  if (!handlers.permission || !handlers.page_load || !handlers.navigation || !handlers.new_window ||
      !handlers.download || !handlers.script_message) {
    return Result<std::unique_ptr<platform::WebView>>::fail("a handler of the view is missing");
  }
  // The engine would run on with a profile it cannot store anything in, and say so only on its
  // terminal; a profile folder it cannot use fails the view instead.
  if (Status usable = check_usable_folder(spec.profile_folder); !usable) {
    return Result<std::unique_ptr<platform::WebView>>::fail(
        "cannot use the profile folder " + spec.profile_folder + ": " + usable.error());
  }
  if (!input_filter_)
    return Result<std::unique_ptr<platform::WebView>>::fail("the engine is not set up");
  if (spec.language.empty())
    spec.language = QLocale::system().uiLanguages().join(',').toStdString();
  return Result<std::unique_ptr<platform::WebView>>::ok(
      std::make_unique<QtWebView>(qt_window->widget(), *input_filter_, std::move(spec)));
}

Status QtPlatform::hand_engine_arguments(const std::string& browser_args) {
  std::vector<std::string> arguments = split_browser_args(browser_args);
  // Everything after this marker is the engine's. Its own log then holds fatal errors only (the
  // GPU's complaints about a software display are not news); given arguments come later and win.
  arguments.insert(arguments.begin(), "--webEngineArgs");
  if (quiet_)
    arguments.insert(arguments.begin() + 1, "--log-level=3");
  if (static_cast<std::size_t>(argc_) + arguments.size() >= kArgumentRoom)
    return Status::fail("too many browser arguments");
  for (std::string& argument : arguments)
    argv_[argc_++] = argument_texts_.emplace_back(std::move(argument)).data();
  argv_[argc_] = nullptr;
  return Status::ok();
}

void QtPlatform::choose_rendering() {
  // Qt's own settings for the scene graph are a user's choice and stand.
  if (environment_.get &&
      (environment_.get("QT_QUICK_BACKEND") || environment_.get("QSG_RHI_BACKEND")))
    return;
  // Made with the application (the contexts are shared); none means no OpenGL at all, and the
  // engine then draws in software by itself.
  QOpenGLContext* context = QOpenGLContext::globalShareContext();
  if (context == nullptr)
    return;
  QOffscreenSurface surface;
  surface.setFormat(context->format());
  surface.create();
  if (!context->makeCurrent(&surface))
    return;
  const auto* renderer =
      reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
  const bool software = renderer != nullptr && is_software_gl_renderer(renderer);
  context->doneCurrent();
  // The view's surface is a Qt Quick widget. Over a rasteriser that runs on the processor,
  // OpenGL only adds work: the engine's compositor, the widget's scene and the window's own
  // compositor each draw every frame again through the emulated graphics processor, whose
  // threads, shaders and buffers cost time at the start and memory throughout. Qt Quick's
  // software renderer instead paints the engine's frames straight into the window, and the
  // engine then composites in software, as Chromium itself does on these rasterisers. With a
  // graphics processor OpenGL stays.
  if (software)
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

std::unique_ptr<platform::Tray> QtPlatform::create_tray(const platform::TraySpec& spec) {
  return QtTray::create(spec);
}

platform::BrowserLauncher QtPlatform::browser_launcher() {
  return xdg_open_launcher();
}

}  // namespace shell::qt
