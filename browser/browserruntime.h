#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The embedded browser as the browser console needs it. The real one runs Qt WebEngine inside
// the console window; a scripted one drives the console's logic in fast tests. Every event is
// delivered on the user-interface thread.
class BrowserRuntime
{
public:
    // How the page asked to open another window. Every kind counts as a new tab, popup or
    // window, none of which the console allows.
    enum class WindowDisposition { NewForegroundTab, NewBackgroundTab, NewPopup, NewWindow };

    struct MemoryFigures
    {
        qint64 usedByApplication = 0; // bytes
        qint64 totalSystem = 0;       // bytes
        qint64 availableSystem = 0;   // bytes
        int loadPercent = 0;
    };

    virtual ~BrowserRuntime() = default;

    // Creates the browser, which starts loading the address; false when it cannot be made.
    virtual bool createBrowser(const QUrl &defaultUrl) = 0;
    virtual bool browserExists() const = 0;
    // Whether the created browser is ready for commands.
    virtual bool isInitialized() const = 0;

    virtual void loadUrl(const QUrl &url) = 0;
    // Runs a script in the page's main frame.
    virtual void runScript(const QString &script, const QString &sourceUrl, int startLine) = 0;
    virtual void stopLoad() = 0;
    virtual void reloadIgnoringCache() = 0;
    // Starts closing the browser; `onClose` follows, then the console releases it with
    // destroyBrowser(), which raises `onBeforeClose`.
    virtual void closeBrowser() = 0;
    // Releases the browser and its page.
    virtual void destroyBrowser() = 0;
    // Reports through `onSentinelClose` once every process of the closed browser has ended.
    virtual void startSentinel() = 0;

    virtual void resetZoom() = 0;
    // One preset zoom step smaller.
    virtual void zoomStepDown() = 0;
    virtual double zoomFactor() const = 0;
    virtual void notifyMoveOrResizeStarted() = 0;
    virtual MemoryFigures memoryFigures() const = 0;

    std::function<void(const QString &message)> onConsoleMessage;
    std::function<void(const QString &title)> onTitleChange;
    // The main frame started loading a new document (a reload, or the page replacing itself):
    // whatever was placed into the old one is gone.
    std::function<void()> onLoadStarted;
    // The main frame was asked to leave the web client's origin, and stayed; or it came to show
    // a document of another origin (about:blank), and goes back to the web client.
    std::function<void(const QUrl &url)> onNavigationRefused;
    // The page wants another window; the console decides what happens to the address.
    // `userInitiated` tells a click from a page that opens windows by itself.
    std::function<void(const QUrl &url, WindowDisposition disposition, bool userInitiated)>
        onBeforePopup;
    std::function<void()> onAfterCreated;
    std::function<void()> onClose;
    std::function<void()> onBeforeClose;
    std::function<void()> onSentinelClose;
    // The page's render process ended unexpectedly (crash or killed).
    std::function<void(const QString &reason)> onRenderProcessGone;
};
