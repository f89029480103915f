/*
 * Serves the chat component with real Qt widgets: consoles with a web engine browser, and a
 * closing dialog that the caller owns.
 */
#include "chat/widgetparloenvironment.h"

#include "browser/consolewidget.h"
#include "browser/webenginebrowser.h"
#include "chat/closingdialog.h"

#include <QWidget>

WidgetParloEnvironment::WidgetParloEnvironment(UserDialogs &dialogs, QWidget *mainWindow)
    : m_dialogs(dialogs)
    , m_mainWindow(mainWindow)
{}

ConsoleParts WidgetParloEnvironment::createConsoleParts()
{
    auto window = std::make_unique<ConsoleWidget>();
    // The browser is built on the window's own area, so this must come before the window is moved
    // into the result.
    auto runtime = std::make_unique<WebEngineBrowser>(window->browserArea(),
                                                      WebEngineBrowser::sharedProfile());
    return {std::move(window), std::move(runtime)};
}

std::unique_ptr<ClosingWindow>
WidgetParloEnvironment::showClosingWindow(const QString &caption, const QString &text,
                                          std::function<bool()> mayClose)
{
    auto dialog = std::make_unique<ClosingDialog>(caption, text, std::move(mayClose));
    dialog->show();
    return dialog;
}

void WidgetParloEnvironment::hideMainWindow()
{
    // The QPointer turns null once the window is destroyed, so a late call does nothing.
    if (m_mainWindow)
        m_mainWindow->hide();
}
