#pragma once

#include "browser/browserruntime.h"
#include "browser/consolewindow.h"
#include "chat/parloenvironment.h"
#include "tests/support/recordingdialogs.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

// A browser that runs nothing: it records the scripts it is given and reports what the test
// tells it to, with the real runtime's order of events (each on a later turn of the loop).
class ScriptedBrowser : public QObject, public BrowserRuntime
{
public:
    bool createBrowser(const QUrl &defaultUrl) override;
    bool browserExists() const override { return exists; }
    bool isInitialized() const override { return exists && initialized; }
    void loadUrl(const QUrl &url) override { loadedUrls.append(url); }
    void runScript(const QString &script, const QString &sourceUrl, int startLine) override;
    void stopLoad() override { ++stopLoads; }
    void reloadIgnoringCache() override { ++reloads; }
    void closeBrowser() override;
    void destroyBrowser() override;
    void startSentinel() override;
    void resetZoom() override;
    void zoomStepDown() override;
    double zoomFactor() const override { return zoom; }
    void notifyMoveOrResizeStarted() override { ++moves; }
    MemoryFigures memoryFigures() const override;

    // What the page writes to its console, and its title changes.
    void consoleLine(const QString &message);
    void title(const QString &text);
    // The page loads a new document (a reload).
    void newDocument();
    // The scripts run so far that contain the text.
    int scriptsContaining(const QString &text) const;

    // Test settings.
    bool failCreate = false;
    bool initialized = true;
    bool failScripts = false;
    bool reportsClose = true;

    // What happened.
    bool exists = false;
    int creations = 0;
    QList<QUrl> createdWith;
    QList<QUrl> loadedUrls;
    QStringList scripts;
    int stopLoads = 0;
    int reloads = 0;
    int closes = 0;
    int destroys = 0;
    int sentinels = 0;
    int moves = 0;
    double zoom = 1.0;
};

// A console window that is never on a screen.
class RecordingConsoleWindow : public ConsoleWindow
{
public:
    void applyStartLayout() override { layout = QStringLiteral("start"); }
    void applyNormalLayout() override { layout = QStringLiteral("normal"); }
    void showWindow() override
    {
        showing = true;
        ++shows;
    }
    void hideWindow() override { showing = false; }
    bool isShowing() const override { return showing; }
    void setCaptionTexts(const QString &text, const QString &versionText) override
    {
        caption = text;
        version = versionText;
    }
    void setVersionHint(const QString &text) override { hint = text; }
    void openExternally(const QUrl &url) override { opened.append(url); }

    bool showing = false;
    int shows = 0;
    QString layout;
    QString caption;
    QString version;
    QString hint;
    QList<QUrl> opened;
};

// The chat component's surroundings with scripted browsers and recording windows.
class ScriptedParloEnvironment : public ParloEnvironment
{
public:
    UserDialogs &dialogs() override { return recordedDialogs; }
    ConsoleParts createConsoleParts() override;
    std::unique_ptr<ClosingWindow> showClosingWindow(const QString &caption, const QString &text,
                                                     std::function<bool()> mayClose) override;
    void hideMainWindow() override { mainWindowHidden = true; }

    // Settings the next browser is created with.
    bool failCreate = false;
    bool reportsClose = true;

    RecordingDialogs recordedDialogs;
    QPointer<ScriptedBrowser> browser; // the last one made, while it lives
    RecordingConsoleWindow *window = nullptr;
    int consolesMade = 0;
    QStringList closingWindows;
    bool mainWindowHidden = false;
};
