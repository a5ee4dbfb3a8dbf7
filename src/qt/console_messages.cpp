#include "qt/console_messages.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMessageLogger>

#include <string>

#include "core/log.h"

namespace shell::qt {
namespace {

// The engine's own category for page consoles: information is off unless the logging rules turn
// it on.
Q_LOGGING_CATEGORY(page_console, "js", QtWarningMsg)

QString visible(const QString& text) {
  return QString::fromStdString(escape_control_characters(text.toStdString()));
}

}  // namespace

void ConsoleEscapingPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                                   const QString& message, int line_number,
                                                   const QString& source_id) {
  // The script's address stands where a message pattern shows the file.
  const QByteArray file = visible(source_id).toUtf8();
  const QMessageLogger logger(file.constData(), line_number, nullptr,
                              page_console().categoryName());
  switch (level) {
    case QWebEnginePage::InfoMessageLevel:
      if (page_console().isInfoEnabled())
        logger.info().noquote() << visible(message);
      break;
    case QWebEnginePage::WarningMessageLevel:
      if (page_console().isWarningEnabled())
        logger.warning().noquote() << visible(message);
      break;
    case QWebEnginePage::ErrorMessageLevel:
      if (page_console().isCriticalEnabled())
        logger.critical().noquote() << visible(message);
      break;
  }
}

}  // namespace shell::qt
