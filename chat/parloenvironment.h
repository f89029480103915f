#pragma once

#include "browser/consolewindow.h"

#include <QString>

#include <functional>
#include <memory>

class UserDialogs;

// The small window shown while the chat channel closes; destroying the object closes it.
class ClosingWindow
{
public:
    virtual ~ClosingWindow() = default;
};

// What the chat component needs from the program around it: dialogs, a way to make the parts
// of a browser console, the closing window and the main window. The program provides widgets;
// tests provide recording stand-ins and a scripted browser.
class ParloEnvironment
{
public:
    virtual ~ParloEnvironment() = default;

    virtual UserDialogs &dialogs() = 0;
    virtual ConsoleParts createConsoleParts() = 0;
    // Shows the closing window; it lets itself be closed by the user only when `mayClose` says so.
    virtual std::unique_ptr<ClosingWindow> showClosingWindow(const QString &caption,
                                                             const QString &text,
                                                             std::function<bool()> mayClose) = 0;
    virtual void hideMainWindow() = 0;
};
