#pragma once

#include "browser/browserruntime.h"

#include <QObject>
#include <QPointer>

class QTimer;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class ConsolePage;

// The embedded browser on Qt WebEngine, placed inside a widget of the console window. The page
// never opens windows of its own, shows no context menu and downloads nothing.
class WebEngineBrowser : public QObject, public BrowserRuntime
{
    Q_OBJECT

public:
    WebEngineBrowser(QWidget *container, QWebEngineProfile *profile);
    ~WebEngineBrowser() override;

    bool createBrowser(const QUrl &defaultUrl) override;
    bool browserExists() const override;
    bool isInitialized() const override;
    void loadUrl(const QUrl &url) override;
    void runScript(const QString &script, const QString &sourceUrl, int startLine) override;
    void stopLoad() override;
    void reloadIgnoringCache() override;
    void closeBrowser() override;
    void destroyBrowser() override;
    void startSentinel() override;
    void resetZoom() override;
    void zoomStepDown() override;
    double zoomFactor() const override;
    void notifyMoveOrResizeStarted() override;
    MemoryFigures memoryFigures() const override;

    // The page's render process, 0 when there is none.
    qint64 renderProcessId() const;
    // Whether an address is on the web client's origin (the address the browser was made
    // with); the main frame goes nowhere else and page commands run nowhere else.
    bool onWebClientOrigin(const QUrl &url) const;

    // The profile the program's consoles share: persistent, with the configured folders.
    static QWebEngineProfile *sharedProfile();

private:
    // Hands the page's events to the runtime's handlers.
    void forwardPageEvents();
    void watchSentinel();
    // The main frame shows `left`, a document of another origin: reported as a refused
    // navigation, and the web client is loaded again as a new document.
    void returnToWebClient(const QUrl &left);

    QPointer<QWidget> m_container;
    QWebEngineProfile *m_profile;
    QPointer<QWebEngineView> m_view;
    ConsolePage *m_page = nullptr;
    QUrl m_webClient;
    qint64 m_closedRenderProcess = 0;
    QTimer *m_sentinel;
    int m_sentinelTicks = 0;
};
