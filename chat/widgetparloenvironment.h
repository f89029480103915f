#pragma once

#include "chat/parloenvironment.h"

#include <QPointer>

class QWidget;

// The chat component's surroundings in the program: real consoles with Qt WebEngine, the
// closing dialog and the main window.
class WidgetParloEnvironment : public ParloEnvironment
{
public:
    WidgetParloEnvironment(UserDialogs &dialogs, QWidget *mainWindow);

    UserDialogs &dialogs() override { return m_dialogs; }
    ConsoleParts createConsoleParts() override;
    std::unique_ptr<ClosingWindow> showClosingWindow(const QString &caption, const QString &text,
                                                     std::function<bool()> mayClose) override;
    void hideMainWindow() override;

private:
    UserDialogs &m_dialogs;
    QPointer<QWidget> m_mainWindow;
};
