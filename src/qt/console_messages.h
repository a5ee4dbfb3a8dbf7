#pragma once

// The console messages of the pages of the main view and of its pop-ups, printed as the engine
// prints them (warnings and errors on standard error, under the logging category "js"), with the
// control characters of the page's text written as visible escapes: a document cannot clear the
// terminal, set its title or start a line of its own there.

#include <QString>
#include <QWebEnginePage>

namespace shell::qt {

// A page whose documents' console messages are printed so: the main view's page and the pop-ups'
// pages are made from it.
class ConsoleEscapingPage : public QWebEnginePage {
  Q_OBJECT

 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line_number, const QString& source_id) override;
};

}  // namespace shell::qt
