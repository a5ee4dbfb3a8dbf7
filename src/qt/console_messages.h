#pragma once

// The console messages of the pages of the main view and of its pop-ups, printed as the engine
// prints them (warnings and errors on standard error, under the logging category "js"), with the
// control characters of the page's text written as visible escapes: a document cannot clear the
// terminal, set its title or start a line of its own there.

#include <QString>
#include <QWebEnginePage>

namespace shell::qt {

void print_console_message(QWebEnginePage::JavaScriptConsoleMessageLevel level,
                           const QString& message, int line_number, const QString& source_id);

}  // namespace shell::qt
