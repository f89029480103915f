#include "browser/webenginebrowser.h"

#include "browser/cefconfig.h"
#include "browser/pagecommands.h"
#include "browser/webengineruntime.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include <array>
#include <csignal>

namespace {

// Chromium's preset zoom levels.
constexpr std::array<double, 17> kZoomFactors = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8,
                                                 0.9,  1.0,     1.1, 1.25,    1.5,  1.75,
                                                 2.0,  2.5,     3.0, 4.0,     5.0};
constexpr int kSentinelIntervalMs = 50;
constexpr int kSentinelGiveUpTicks = 200; // 10 s

BrowserRuntime::WindowDisposition dispositionOf(QWebEngineNewWindowRequest::DestinationType type)
{
    switch (type) {
    case QWebEngineNewWindowRequest::InNewTab:
        return BrowserRuntime::WindowDisposition::NewForegroundTab;
    case QWebEngineNewWindowRequest::InNewBackgroundTab:
        return BrowserRuntime::WindowDisposition::NewBackgroundTab;
    case QWebEngineNewWindowRequest::InNewDialog:
        return BrowserRuntime::WindowDisposition::NewPopup;
    case QWebEngineNewWindowRequest::InNewWindow:
        break;
    }
    return BrowserRuntime::WindowDisposition::NewWindow;
}

qint64 meminfoValue(const QByteArray &meminfo, const char *key)
{
    const int at = meminfo.indexOf(key);
    if (at < 0)
        return 0;
    const QByteArray rest = meminfo.mid(at + qstrlen(key)).trimmed();
    return rest.left(rest.indexOf(' ')).toLongLong() * 1024;
}

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// The script behind a check the page makes right before it runs: the main frame may have moved
// to another document between the program's look at its address and the script's turn, and the
// page's address (which its own code cannot forge) says which document that is.
QString onlyOnWebClientDocument(const QString &script, const QUrl &webClientPage)
{
    const QString origin =
        webClientPage.scheme() + QStringLiteral("://") +
        webClientPage.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded);
    return QStringLiteral("if (location.protocol + \"//\" + location.host === \"") +
           PageCommands::PrepareValue(origin) + QStringLiteral("\") {\n") + script +
           QStringLiteral("\n}");
}

} // namespace

// The console's page: its console lines and window requests go to the runtime's handlers.
class ConsolePage : public QWebEnginePage
{
public:
    ConsolePage(QWebEngineProfile *profile, WebEngineBrowser &browser, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_browser(browser)
    {
        // The request is never accepted, so no window is made; the address goes to the console.
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest &request) {
                    if (m_browser.onBeforePopup)
                        m_browser.onBeforePopup(request.requestedUrl(),
                                                dispositionOf(request.destination()),
                                                request.isUserInitiated());
                });
    }

protected:
    // Handled on a later turn of the event loop: what a report leads to (closing this very
    // page, waiting with events flowing) must not run inside the browser's own callback.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        WebEngineBrowser *browser = &m_browser;
        QMetaObject::invokeMethod(
            browser,
            [browser, message] {
                if (browser->onConsoleMessage)
                    browser->onConsoleMessage(message);
            },
            Qt::QueuedConnection);
    }

    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_browser.onWebClientOrigin(url))
            return true;
        WebEngineBrowser *browser = &m_browser;
        QMetaObject::invokeMethod(
            browser,
            [browser, url] {
                if (browser->onNavigationRefused)
                    browser->onNavigationRefused(url);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    WebEngineBrowser &m_browser;
};

WebEngineBrowser::WebEngineBrowser(QWidget *container, QWebEngineProfile *profile)
    : m_container(container)
    , m_profile(profile)
    , m_sentinel(new QTimer(this))
{
    m_sentinel->setInterval(kSentinelIntervalMs);
    connect(m_sentinel, &QTimer::timeout, this, &WebEngineBrowser::watchSentinel);
}

WebEngineBrowser::~WebEngineBrowser()
{
    destroyBrowser();
}

QWebEngineProfile *WebEngineBrowser::sharedProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("Pontuaro"), QCoreApplication::instance());
        if (GlobalCEFApp) {
            const QString note = ApplyWebEngineProfilePaths(*GlobalCEFApp, *profile);
            if (!note.isEmpty())
                qInfo("%s", qPrintable(note));
        }
        // Addresses of other programs (mailto:, custom protocols) are not handed to the desktop
        // by the browser itself; the console decides about every address (http and https only).
        profile->settings()->setUnknownUrlSchemePolicy(
            QWebEngineSettings::DisallowUnknownUrlSchemes);
        // Nothing is ever downloaded from the chat page.
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });
    }
    return profile;
}

bool WebEngineBrowser::createBrowser(const QUrl &defaultUrl)
{
    if (m_view || !m_container)
        return false;
    m_webClient = defaultUrl;
    m_view = new QWebEngineView(m_container);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_page = new ConsolePage(m_profile, *this, m_view);
    m_view->setPage(m_page);
    if (!m_container->layout()) {
        auto *layout = new QVBoxLayout(m_container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_container->layout()->addWidget(m_view);
    forwardPageEvents();
    m_page->load(defaultUrl);
    QTimer::singleShot(0, this, [this] {
        if (onAfterCreated)
            onAfterCreated();
    });
    return true;
}

void WebEngineBrowser::forwardPageEvents()
{
    // Only the web client's titles count toward its login, not those of a document of another
    // origin that the main frame shows until it goes back (about:blank): the address is read as
    // the title changes, the title is handed on later.
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        if (!onWebClientOrigin(m_page->url()))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, title] {
                if (onTitleChange)
                    onTitleChange(title);
            },
            Qt::QueuedConnection);
    });
    // Only a document of the web client counts: a navigation elsewhere starts loading too
    // before it is refused.
    connect(
        m_page, &QWebEnginePage::loadingChanged, this,
        [this](const QWebEngineLoadingInfo &loading) {
            if (loading.status() == QWebEngineLoadingInfo::LoadStartedStatus &&
                onWebClientOrigin(loading.url()) && onLoadStarted)
                onLoadStarted();
        },
        Qt::QueuedConnection);
    // A main-frame document of another origin that the navigation check never saw (about:blank,
    // about:srcdoc): the web client is loaded again, which the console takes for a reload.
    connect(
        m_page, &QWebEnginePage::urlChanged, this,
        [this](const QUrl &url) {
            if (m_page && !url.isEmpty() && !onWebClientOrigin(url))
                returnToWebClient(url);
        },
        Qt::QueuedConnection);
    // Queued: the console closes this very page in answer, which must not happen inside the
    // browser's own callback.
    connect(
        m_page, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            if (status == QWebEnginePage::NormalTerminationStatus || !onRenderProcessGone)
                return;
            onRenderProcessGone(QStringLiteral("O processo da página terminou (estado %1, "
                                               "código %2)")
                                    .arg(static_cast<int>(status))
                                    .arg(exitCode));
        },
        Qt::QueuedConnection);
}

bool WebEngineBrowser::browserExists() const
{
    return !m_view.isNull();
}

bool WebEngineBrowser::isInitialized() const
{
    return m_page != nullptr;
}

void WebEngineBrowser::loadUrl(const QUrl &url)
{
    if (m_page)
        m_page->load(url);
}

void WebEngineBrowser::runScript(const QString &script, const QString &, int)
{
    // Only a document of the web client gets the program's commands: not the empty page before
    // the first one, nor about:blank, an error page or any other document the main frame shows.
    if (!m_page || !onWebClientOrigin(m_page->url()))
        return;
    m_page->runJavaScript(onlyOnWebClientDocument(script, m_page->url()));
}

void WebEngineBrowser::returnToWebClient(const QUrl &left)
{
    if (onNavigationRefused)
        onNavigationRefused(left);
    m_page->load(m_webClient);
    // What was placed into the web client's document went with it. The browser reports this
    // load as the end of the one that left, so the start is told here.
    if (onLoadStarted)
        onLoadStarted();
}

bool WebEngineBrowser::onWebClientOrigin(const QUrl &url) const
{
    return url.scheme() == m_webClient.scheme() && url.host() == m_webClient.host() &&
           url.port(-1) == m_webClient.port(-1);
}

void WebEngineBrowser::stopLoad()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

void WebEngineBrowser::reloadIgnoringCache()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void WebEngineBrowser::closeBrowser()
{
    if (!m_view)
        return;
    QTimer::singleShot(0, this, [this] {
        if (onClose)
            onClose();
    });
}

void WebEngineBrowser::destroyBrowser()
{
    if (!m_view)
        return;
    m_closedRenderProcess = renderProcessId();
    delete m_view; // and its page
    m_page = nullptr;
    QTimer::singleShot(0, this, [this] {
        if (onBeforeClose)
            onBeforeClose();
    });
}

void WebEngineBrowser::startSentinel()
{
    m_sentinelTicks = 0;
    m_sentinel->start();
}

void WebEngineBrowser::watchSentinel()
{
    if (processAlive(m_closedRenderProcess) && ++m_sentinelTicks < kSentinelGiveUpTicks)
        return;
    m_sentinel->stop();
    if (onSentinelClose)
        onSentinelClose();
}

qint64 WebEngineBrowser::renderProcessId() const
{
    return m_page ? m_page->renderProcessPid() : 0;
}

void WebEngineBrowser::resetZoom()
{
    if (m_view)
        m_view->setZoomFactor(1.0);
}

void WebEngineBrowser::zoomStepDown()
{
    if (!m_view)
        return;
    const double current = m_view->zoomFactor();
    double lower = kZoomFactors.front();
    for (const double factor : kZoomFactors) {
        if (factor < current - 0.001)
            lower = factor;
    }
    m_view->setZoomFactor(lower);
}

double WebEngineBrowser::zoomFactor() const
{
    return m_view ? m_view->zoomFactor() : 1.0;
}

void WebEngineBrowser::notifyMoveOrResizeStarted()
{
    // Qt WebEngine follows its widget's moves by itself.
}

BrowserRuntime::MemoryFigures WebEngineBrowser::memoryFigures() const
{
    MemoryFigures figures;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        figures.usedByApplication = meminfoValue(status.readAll(), "VmRSS:");
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        const QByteArray text = meminfo.readAll();
        figures.totalSystem = meminfoValue(text, "MemTotal:");
        figures.availableSystem = meminfoValue(text, "MemAvailable:");
    }
    if (figures.totalSystem > 0)
        figures.loadPercent = static_cast<int>(
            100 * (figures.totalSystem - figures.availableSystem) / figures.totalSystem);
    return figures;
}
