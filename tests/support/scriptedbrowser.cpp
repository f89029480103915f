/*
 * Plays the browser without showing a page: calls are counted or recorded, and their events follow
 * from a zero timer, after the caller has returned, as with an asynchronous browser. The page's
 * side is driven by the test through consoleLine(), newDocument() and title(), which raise their
 * events at once. ScriptedParloEnvironment hands such browsers out and keeps plain pointers to the
 * latest parts.
 */
#include "tests/support/scriptedbrowser.h"

#include <QTimer>

#include <array>
#include <stdexcept>

namespace {

// Must stay in rising order: zoomStepDown() keeps the last step it finds below the current zoom.
constexpr std::array<double, 9> kZoomSteps = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75,
                                              0.8,  0.9,     1.0, 1.1};

} // namespace

bool ScriptedBrowser::createBrowser(const QUrl &defaultUrl)
{
    ++creations;
    createdWith.append(defaultUrl);
    // A failed creation is still counted and its address recorded, but no event follows.
    if (failCreate)
        return false;
    exists = true;
    // The handler is looked up when the timer fires, so it may be set after this call. With `this`
    // as context, the timer is dropped if the browser is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (onAfterCreated)
            onAfterCreated();
    });
    return true;
}

void ScriptedBrowser::runScript(const QString &script, const QString &, int)
{
    // A script that fails is not recorded.
    if (failScripts)
        throw std::runtime_error("the page cannot run scripts now");
    scripts.append(script);
}

void ScriptedBrowser::closeBrowser()
{
    ++closes;
    // Without the report, a test can see what the caller does when a close goes unanswered.
    if (!reportsClose)
        return;
    QTimer::singleShot(0, this, [this] {
        if (onClose)
            onClose();
    });
}

void ScriptedBrowser::destroyBrowser()
{
    ++destroys;
    exists = false;
    QTimer::singleShot(0, this, [this] {
        if (onBeforeClose)
            onBeforeClose();
    });
}

void ScriptedBrowser::startSentinel()
{
    ++sentinels;
    QTimer::singleShot(0, this, [this] {
        if (onSentinelClose)
            onSentinelClose();
    });
}

void ScriptedBrowser::resetZoom()
{
    zoom = 1.0;
}

void ScriptedBrowser::zoomStepDown()
{
    // From 1.0 this gives 0.9, and at 0.25 it stays there. The 0.001 absorbs rounding: a zoom of
    // 0.6667 counts as the step 2/3 and goes down to 0.5.
    double lower = kZoomSteps.front();
    for (const double step : kZoomSteps) {
        if (step < zoom - 0.001)
            lower = step;
    }
    zoom = lower;
}

BrowserRuntime::MemoryFigures ScriptedBrowser::memoryFigures() const
{
    return {150 * 1024 * 1024, 8192LL * 1024 * 1024, 4096LL * 1024 * 1024, 50};
}

void ScriptedBrowser::consoleLine(const QString &message)
{
    if (onConsoleMessage)
        onConsoleMessage(message);
}

void ScriptedBrowser::newDocument()
{
    if (onLoadStarted)
        onLoadStarted();
}

void ScriptedBrowser::title(const QString &text)
{
    if (onTitleChange)
        onTitleChange(text);
}

int ScriptedBrowser::scriptsContaining(const QString &text) const
{
    int count = 0;
    // Adds one per script that holds the text, however often it occurs in it.
    for (const QString &script : scripts)
        count += script.contains(text);
    return count;
}

ConsoleParts ScriptedParloEnvironment::createConsoleParts()
{
    auto runtime = std::make_unique<ScriptedBrowser>();
    // The flags are copied now, so a test sets them before the console is made.
    runtime->failCreate = failCreate;
    runtime->reportsClose = reportsClose;
    auto consoleWindow = std::make_unique<RecordingConsoleWindow>();
    // The pointers are taken before ownership moves to the caller; they are valid only while the
    // caller keeps the parts, and the next call replaces them.
    browser = runtime.get();
    window = consoleWindow.get();
    ++consolesMade;
    return {std::move(consoleWindow), std::move(runtime)};
}

namespace {

class RecordedClosingWindow : public ClosingWindow
{
};

} // namespace

// Only the caption is kept; the function passed in is never called.
std::unique_ptr<ClosingWindow> ScriptedParloEnvironment::showClosingWindow(const QString &caption,
                                                                           const QString &,
                                                                           std::function<bool()>)
{
    closingWindows.append(caption);
    return std::make_unique<RecordedClosingWindow>();
}
