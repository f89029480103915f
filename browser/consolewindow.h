#pragma once

#include "browser/browserruntime.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The browser console's window as its logic needs it: the chat service's page fills it, a
// strip along the bottom shows the caption and version. The real one is a widget; tests use a
// recording one.
class ConsoleWindow
{
public:
    virtual ~ConsoleWindow() = default;

    // The layout while the pairing code is shown: fixed size.
    virtual void applyStartLayout() = 0;
    // The layout once logged in: the user may resize it.
    virtual void applyNormalLayout() = 0;
    // Brings the window up (shows it, raises it).
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual bool isShowing() const = 0;
    virtual void setCaptionTexts(const QString &caption, const QString &version) = 0;
    virtual void setVersionHint(const QString &hint) = 0;
    // Hands an address to the desktop's default handler.
    virtual void openExternally(const QUrl &url) = 0;

    // The user closes or minimises the window: the console decides whether it only hides.
    std::function<void()> onCloseRequested;
    std::function<void()> onMinimizeRequested;
    std::function<void()> onMoved;
    // The pointer is over the version label or the pictures: a fresh hint is wanted.
    std::function<void()> onHintWanted;
};

// What a new browser console is made of.
struct ConsoleParts
{
    std::unique_ptr<ConsoleWindow> window;
    std::unique_ptr<BrowserRuntime> runtime;
};
