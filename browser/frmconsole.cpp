#include "browser/frmconsole.h"

#include "browser/cefconfig.h"
#include "browser/pagecommands.h"
#include "browser/translatorparlo.h"
#include "common/failure.h"
#include "report/chatrecords.h"
#include "report/consolelog.h"
#include "report/diversos.h"
#include "report/qrcoderecords.h"
#include "report/replyrecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

// Turns null by itself when the console it points to is destroyed; the queued scripts rely on
// that.
QPointer<TFrmConsole> FrmConsole;

namespace {

const QString kEmptyResult = QStringLiteral(R"({"result":[]})");
// The inner result is itself JSON held in a string, hence the escaped quotation marks. Both
// constants are compared as whole texts, so a report spaced differently takes the ordinary path.
const QString kEmptyUnreadReport =
    QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})");
const QString kVersionLabel = QStringLiteral("V. 3.2.0.0");

// Longest time Connect waits for a browser that was created to report itself initialised.
constexpr int kConnectWaitMs = 15000;
// A reloaded web client shows the chats again within this time when it is still paired.
constexpr int kReloginWaitMs = 60000;
// The page script's monitor reports every few seconds; this many missed reports (and at least
// the floor) count as silence.
constexpr int kSilentReports = 3;
constexpr int kSilenceFloorMs = 15000;
// How long a close request waits for the browser's end; the component's fallback comes after
// 6 s, so this only matters when even that fails.
constexpr int kCloseWaitMs = 15000;

// False as well when there is no GlobalCEFApp, so a missing one does not block the commands.
bool runtimeStopped()
{
    return GlobalCEFApp && GlobalCEFApp->ErrorInt();
}

QString newPageToken()
{
    // 16 bytes are filled as four 32-bit numbers and written as 32 hexadecimal digits, which need
    // no escaping inside the quoted JavaScript argument.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / static_cast<int>(sizeof(quint32)));
    return QString::fromLatin1(bytes.toHex());
}

// The page script inside a function that hands it the token: it stays in the script's closure,
// out of reach of the page's other code. Strict mode keeps it there: the page's functions that
// the script calls cannot climb to a sloppy caller (`f.caller`, `arguments.callee.caller`) and
// read its arguments.
QString withPageToken(const QStringList &script, const QString &token)
{
    // The line break before the closing brace matters: a script ending in a "//" comment would
    // otherwise swallow the brace and the token argument.
    return QStringLiteral("(function (pontuaroToken) {\n'use strict';\n") +
           script.join(QLatin1Char('\n')) + QStringLiteral("\n})(\"") + token +
           QStringLiteral("\");");
}

// A command that writes its own report: its console lines get the console's mark, as the page
// script's do. The command runs as written, in strict mode for the same reason as the page
// script; the mark is an argument, so that no function's text holds it.
QString withReportMark(const QString &command, const QString &token)
{
    // Inside the command the name console means a small object with just a log function. What the
    // command logs goes to the real console with the mark in front and so passes the prefix test
    // in HandleConsoleLine.
    return QStringLiteral("(function (mark) {\n'use strict';\n(function (console) {") + command +
           QStringLiteral(
               "})({log: function (line) { window.console.log(mark + line); }});\n})(\"") +
           token + QStringLiteral("\");");
}

QString megabytes(qint64 bytes)
{
    // Whole megabytes, rounded down: 1572864 bytes give "1 Mb".
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" Mb");
}

// Runs a loop boundary's work; failures go to the console log instead of the event loop.
template <class Work>
void guarded(const char *where, Work &&work)
{
    try {
        work();
    } catch (const std::exception &error) {
        LogAdd(failureText(error), QStringLiteral("ERRO ") + QLatin1String(where));
        qWarning("%s: %s", where, error.what());
    }
}

} // namespace

// Counts the handlers under way, because one may let events run and so start another inside
// itself. If the inner one calls Release at a count of 2, just the flag is set; the count falls to
// 1, then to 0, and the outermost handler asks for the deletion. Deleting earlier would pull the
// object from under the outer handler.
template <class Work>
void TFrmConsole::handle(const char *where, Work &&work)
{
    ++m_handlersRunning;
    guarded(where, std::forward<Work>(work));
    if (--m_handlersRunning == 0 && m_releaseWhenIdle)
        deleteLater();
}

// Asks for deletion through the event loop, or leaves that to the last running handler. Use this
// rather than delete, since a caller may itself be inside one of the console's handlers.
void TFrmConsole::Release()
{
    if (m_handlersRunning > 0)
        m_releaseWhenIdle = true;
    else
        deleteLater();
}

TFrmConsole::TFrmConsole(ConsoleParts parts)
    : m_window(std::move(parts.window))
    , m_runtime(std::move(parts.runtime))
    , FTimerConnect(new QTimer(this))
    , FTimerMonitoring(new QTimer(this))
    , m_pageToken(newPageToken())
    , m_pageSilence(new QTimer(this))
    , m_relogin(new QTimer(this))
{
    // Single shot, and started afresh by every marked report, so it fires after an unbroken
    // silence.
    m_pageSilence->setSingleShot(true);
    connect(m_pageSilence, &QTimer::timeout, this,
            [this] { handle("página", [this] { OnPageSilent(); }); });
    m_relogin->setSingleShot(true);
    m_relogin->setInterval(kReloginWaitMs);
    connect(m_relogin, &QTimer::timeout, this,
            [this] { handle("página", [this] { OnReloginOverdue(); }); });
    FTimerMonitoring->setInterval(10000);
    connect(FTimerMonitoring, &QTimer::timeout, this,
            [this] { handle("monitoramento", [this] { OnTimerMonitoring(); }); });
    FTimerConnect->setInterval(1000);
    connect(FTimerConnect, &QTimer::timeout, this,
            [this] { handle("conexão", [this] { OnTimerConnect(); }); });

    // The runtime handlers set here stay until the destructor. Those for console lines, titles and
    // page loads come with AttachBrowserEvents and go with ResetEvents, so the closing steps still
    // work after the page has been cut off.
    m_runtime->onAfterCreated = [this] {
        Chromium1AfterCreated();
    };
    m_runtime->onBeforePopup = [this](const QUrl &url, BrowserRuntime::WindowDisposition,
                                      bool userInitiated) {
        Chromium1BeforePopup(url, userInitiated);
    };
    m_runtime->onClose = [this] {
        PostBrowserDestroy();
    };
    m_runtime->onBeforeClose = [this] {
        StartSentinel();
    };
    m_runtime->onSentinelClose = [this] {
        FormCloseQuery();
    };
    m_runtime->onRenderProcessGone = [this](const QString &reason) {
        handle("navegador", [&] { Chromium1RenderProcessGone(reason); });
    };

    m_window->onCloseRequested = [this] {
        FormCloseQuery();
    };
    m_window->onMinimizeRequested = [this] {
        m_window->hideWindow();
    };
    m_window->onMoved = [this] {
        m_runtime->notifyMoveOrResizeStarted();
    };
    m_window->onHintWanted = [this] {
        UpdateVersionHint();
    };
    m_window->setCaptionTexts(ParloText(Text_ComponentCaption), kVersionLabel);
}

TFrmConsole::~TFrmConsole()
{
    // The runtime is a member and outlives this body, so its handlers have to be emptied here,
    // while this object is still whole.
    StopTimers();
    // The browser's handlers point at this object; nothing may reach it any more.
    m_runtime->onConsoleMessage = nullptr;
    m_runtime->onTitleChange = nullptr;
    m_runtime->onLoadStarted = nullptr;
    m_runtime->onNavigationRefused = nullptr;
    m_runtime->onBeforePopup = nullptr;
    m_runtime->onAfterCreated = nullptr;
    m_runtime->onClose = nullptr;
    m_runtime->onBeforeClose = nullptr;
    m_runtime->onSentinelClose = nullptr;
    m_runtime->onRenderProcessGone = nullptr;
}

// The owner answers questions and takes results; ownerObject becomes the Qt parent and so deletes
// the console if it still exists when the parent is destroyed.
void TFrmConsole::SetOwner(ConsoleOwner *owner, QObject *ownerObject)
{
    FOwner = owner;
    setParent(ownerObject);
}

void TFrmConsole::SetTimerIntervals(int connectMs, int monitoringMs)
{
    FTimerConnect->setInterval(connectMs);
    FTimerMonitoring->setInterval(monitoringMs);
}

void TFrmConsole::SetPageWatchIntervals(int silenceMs, int reloginMs)
{
    // A value above 0 replaces the wait worked out in SilenceMs; 0 or less brings the calculation
    // back.
    m_silenceMs = silenceMs;
    m_relogin->setInterval(reloginMs);
}

int TFrmConsole::SilenceMs() const
{
    if (m_silenceMs > 0)
        return m_silenceMs;
    // With a 3 s monitor, 3 x 3 x 1000 is 9000, so the floor of 15000 applies; with 10 s it is
    // 30000. Without an owner 3 s are assumed.
    const int seconds = FOwner ? FOwner->ConfigSecondsMonitor() : 3;
    return std::max(kSilentReports * seconds * 1000, kSilenceFloorMs);
}

bool TFrmConsole::BrowserExists() const
{
    return m_runtime->browserExists();
}

bool TFrmConsole::WindowShowing() const
{
    return m_window->isShowing();
}

void TFrmConsole::ShowWindow()
{
    m_window->setCaptionTexts(ParloText(Text_ComponentCaption), kVersionLabel);
    m_window->showWindow();
}

// ---- connecting -------------------------------------------------------------------------

void TFrmConsole::Connect()
{
    // A stopped runtime ends the call without a notification or an exception, and FConectado keeps
    // its value.
    if (runtimeStopped())
        return;
    if (!FConectado) {
        try {
            Form_Start();
            SendNotificationCenterDirect(Th_Connecting);
            QElapsedTimer clock;
            clock.start();
            // The wait below lets events run, and one of them may destroy this console. The guard
            // is read before any member is touched again, in the loop and after it.
            QPointer<TFrmConsole> self(this);
            const bool created = m_runtime->createBrowser(
                QUrl(GlobalCEFApp ? GlobalCEFApp->WebClientUrl() : FrmConsole_JS_URL));
            // A browser that could not be made will not come up by waiting for it.
            while (created && self && !(FConectado = m_runtime->isInitialized())) {
                SleepNoFreeze(10);
                // The loop condition stores the runtime's answer in FConectado on every pass, so
                // giving up here leaves it false and leads to the Failure below.
                if (clock.elapsed() >= kConnectWaitMs)
                    break;
            }
            if (!self)
                return;
        } catch (const std::exception &error) {
            LogAdd(failureText(error), QStringLiteral("ERRO navegador"));
            FConectado = false;
        }
    }
    if (FConectado)
        FTimerMonitoring->start();
    else
        FTimerMonitoring->stop();
    if (!FConectado) {
        SendNotificationCenterDirect(Th_Disconnected);
        throw Failure(ParloText(Text_BrowserCreateError));
    }
    // Reached too when FConectado was already true, so a second Connect puts back the handlers
    // that ResetEvents took away.
    AttachBrowserEvents();
}

void TFrmConsole::AttachBrowserEvents()
{
    // Going through handle keeps a failure out of the browser's callback and holds back deletion
    // while the work runs.
    m_runtime->onConsoleMessage = [this](const QString &message) {
        handle("console", [&] { Chromium1ConsoleMessage(message); });
    };
    m_runtime->onTitleChange = [this](const QString &title) {
        handle("título", [&] { Chromium1TitleChange(title); });
    };
    m_runtime->onLoadStarted = [this] {
        handle("página", [this] { Chromium1LoadStarted(); });
    };
    m_runtime->onNavigationRefused = [](const QUrl &url) {
        LogAdd(url.toString(), QStringLiteral("NAVEGACAO RECUSADA"));
    };
}

void TFrmConsole::ResetEvents()
{
    // Cuts the page off from the console but leaves the constructor's handlers in place, as
    // closing needs them.
    m_runtime->onConsoleMessage = nullptr;
    m_runtime->onTitleChange = nullptr;
    m_runtime->onLoadStarted = nullptr;
}

void TFrmConsole::Form_Start()
{
    // LPaginaId counts title changes since this point: up to 3 the page counts as not logged in,
    // and Form_Normal sets 20 for logged in.
    LPaginaId = 0;
    m_window->applyStartLayout();
}

void TFrmConsole::Form_Normal()
{
    SetZoom(FOwner ? FOwner->ConfigZoom() : -1);
    m_window->applyNormalLayout();
    // Beyond the range 4 to 9 that Chromium1TitleChange takes for a login, so later title changes
    // do not repeat the login steps.
    LPaginaId = 20;
}

void TFrmConsole::Chromium1AfterCreated()
{
    // The ticks go on until OnTimerConnect finds the owner connected and has placed the page
    // script.
    FTimerConnect->start();
}

void TFrmConsole::Chromium1TitleChange(const QString &)
{
    ++LPaginaId;
    // Titles 1 to 3 belong to pairing. The fourth is taken as the login: Form_Normal moves the
    // counter to 20, the next title makes it 21, and this branch is not entered again until
    // Form_Start.
    if (LPaginaId > 3 && LPaginaId < 10) {
        m_relogin->stop();
        Form_Normal();
        if (OnNotificationCenter)
            SendNotificationCenterDirect(Th_Connected);
        PlacePageScriptSoon();
    }
    // Still pairing by web code: the page is shown two zoom steps smaller. SetZoom ignores the
    // repeat at the next title.
    if (LPaginaId <= 3 && FFormType == Ft_Http)
        SetZoom(-2);
}

// A new document after login is a reload: the page script, its monitor and everything it set
// up are gone. The page is watched through its login again, and the connect timer places the
// script once it is back; a page that does not come back logged in has lost the connection.
void TFrmConsole::Chromium1LoadStarted()
{
    // Loads before the login are part of pairing and must not restart it.
    if (LPaginaId <= 3)
        return;
    // While this is false, PageHeard does not start the silence timer and OnPageSilent does
    // nothing, so a page busy logging in again is not taken for a silent script.
    m_scriptPlaced = false;
    m_pageSilence->stop();
    LogAdd(QStringLiteral("a página do cliente web carregou de novo"), QStringLiteral("PAGINA"));
    // Puts the title count back to 0, so that the login is recognised a second time; m_relogin
    // limits how long that may take.
    Form_Start();
    m_relogin->start();
    FTimerConnect->start();
}

// Logged in: the page script need not wait for the connect timer's next tick, so that customers
// who wrote before the program started are answered as soon as the page is ready.
void TFrmConsole::PlacePageScriptSoon()
{
    // A delay of 0 runs this from the event loop, after the title handler is done. An inactive
    // connect timer means the script is being placed, is in place already, or the timers were
    // stopped; then nothing is left to do.
    QTimer::singleShot(0, this, [this] {
        if (FTimerConnect->isActive())
            handle("conexão", [this] { OnTimerConnect(); });
    });
}

void TFrmConsole::OnReloginOverdue()
{
    // More than 3 title changes mean the login was seen in the meantime.
    if (LPaginaId > 3)
        return;
    ReportLostConnection(QStringLiteral("a página do cliente web carregou de novo e não voltou "
                                        "conectada em %1 s")
                             .arg(m_relogin->interval() / 1000));
}

// The page script's reports stopped: placed once more (the page may have replaced itself
// without a new document); still silent after that, it does not work on this page.
void TFrmConsole::OnPageSilent()
{
    if (!FConectado || !m_scriptPlaced)
        return;
    if (!m_replacedAfterSilence) {
        // Set before the script is placed, because that call waits. PlacePageScript starts the
        // silence timer again, so a second silence comes back here, passes this block and is
        // reported to the owner.
        m_replacedAfterSilence = true;
        LogAdd(QStringLiteral("o script da página parou de responder; colocado de novo"),
               QStringLiteral("PAGINA"));
        PlacePageScript();
        return;
    }
    // The owner hears of one silence once; PageHeard clears the flag when a report arrives.
    if (m_silenceReported || !FOwner)
        return;
    m_silenceReported = true;
    FOwner->RaisePageScriptSilent(
        QStringLiteral("o script da página (js.abr) não funciona nesta página: nenhum relato "
                       "dele em %1 s; as mensagens não estão sendo respondidas. Verifique o "
                       "js.abr e o endereço do cliente web.")
            .arg(SilenceMs() / 1000));
}

void TFrmConsole::PageHeard()
{
    m_replacedAfterSilence = false;
    if (m_silenceReported && FOwner)
        FOwner->RaisePageScriptHeard();
    m_silenceReported = false;
    if (m_scriptPlaced)
        m_pageSilence->start(SilenceMs());
}

void TFrmConsole::OnTimerConnect()
{
    // Stopped while it works: placing the script waits and lets events run, and a further tick
    // would place it twice.
    FTimerConnect->stop();
    bool rerun = true;
    QPointer<TFrmConsole> self(this);
    try {
        if (FOwner && FOwner->Status() == Server_Connected) {
            PlacePageScript();
            // With the script placed and the console alive, no more ticks are needed. If placing
            // it throws, rerun is still true and the next tick tries again. A destroyed console
            // restarts nothing, as self is tested as well.
            rerun = !self;
            if (self)
                SendNotificationCenterDirect(Th_Initializing);
        }
    } catch (...) {
        if (self && rerun)
            FTimerConnect->start();
        throw;
    }
    if (self && rerun)
        FTimerConnect->start();
}

// Once per connection: the page script, then the page's monitor.
void TFrmConsole::PlacePageScript()
{
    QPointer<TFrmConsole> self(this);
    if (!m_scriptPlaced) {
        FOwner->RaisePageReloaded();
        if (!self)
            return;
    }
    ExecuteJSDir(withPageToken(FOwner->PageScript(), m_pageToken));
    SleepNoFreeze(40);
    if (!self)
        return;
    FOwner->RaiseAfterParloJS();
    StartMonitor(FOwner->ConfigSecondsMonitor());
    m_scriptPlaced = true;
    m_pageSilence->start(SilenceMs());
    SleepNoFreeze(40);
}

void TFrmConsole::OnTimerMonitoring()
{
    if (m_closeRequested)
        return;
    // Stopped during the work so that ticks cannot overlap. It starts again only while FConectado
    // holds, so a connection dropped meanwhile leaves it stopped, on the failure path too.
    FTimerMonitoring->stop();
    try {
        if (FOwner && FOwner->Authenticated()) {
            if (FMonitorLowBattry && GetAutoBatteryLeveL())
                GetBatteryLevel();
            ISLoggedin();
        }
    } catch (...) {
        if (FConectado)
            FTimerMonitoring->start();
        throw;
    }
    if (FConectado)
        FTimerMonitoring->start();
}

bool TFrmConsole::GetAutoBatteryLeveL()
{
    if (!FConectado)
        return false;
    // Lets one call in FCountBatteryMax + 1 through: with a maximum of 2 the answers are false,
    // false, true, and the count starts over. OnTimerMonitoring asks only when FMonitorLowBattry
    // is set, so the count stands still otherwise.
    if (++FCountBattery > FCountBatteryMax) {
        FCountBattery = 0;
        return true;
    }
    return false;
}

// ---- page commands ------------------------------------------------------------------------

void TFrmConsole::ExecuteJS(const QString &PScript, bool PDirect, const QString &Purl,
                            int pStartline)
{
    // The order of the tests decides what the caller notices: a stopped runtime is passed over
    // silently, a missing connection throws, and a connected console without a browser is again
    // silent.
    if (runtimeStopped())
        return;
    if (!FConectado)
        throw Failure(ParloText(Text_NotConnected));
    if (!m_runtime->browserExists())
        return;
    if (PDirect) {
        m_runtime->runScript(PScript, Purl, pStartline);
        return;
    }
    // Later, on this thread, and only if a console with a browser still exists by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [PScript, Purl, pStartline] {
        // The script is tied to the application, not to this object, which may be gone by now.
        // Whichever console FrmConsole then points to runs it.
        if (FrmConsole && !FrmConsole->Closed() && FrmConsole->BrowserExists())
            FrmConsole->Runtime().runScript(PScript, Purl, pStartline);
    });
}

// Goes straight to the runtime without the tests of ExecuteJS; PlacePageScript and StartMonitor
// use it.
void TFrmConsole::ExecuteJSDir(const QString &PScript, const QString &Purl, int pStartline)
{
    m_runtime->runScript(PScript, Purl, pStartline);
}

// Called ahead of ExecuteJS, which returns silently on a stopped runtime before it looks at the
// connection. With this first, a caller without a connection gets the Failure either way.
void TFrmConsole::RequireConnection() const
{
    if (!FConectado)
        throw Failure(ParloText(Text_NotConnected));
}

void TFrmConsole::Send(const QString &vNum, const QString &vText)
{
    RequireConnection();
    // Direct: the runtime has the script before this returns, so messages go out in the order of
    // the calls.
    ExecuteJS(PageCommands::Send(vNum, vText), true);
}

void TFrmConsole::SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                             const QString &vText)
{
    RequireConnection();
    ExecuteJS(PageCommands::SendBase64(vBase64, vNum, vFileName, vText), true);
}

void TFrmConsole::SendContact(const QString &vNumDest, const QString &vNum,
                              const QString &vNameContact)
{
    RequireConnection();
    ExecuteJS(PageCommands::SendContact(vNumDest, vNum, vNameContact), true);
}

void TFrmConsole::SendLinkPreview(const QString &vNum, const QString &vLinkPreview,
                                  const QString &vText)
{
    RequireConnection();
    ExecuteJS(PageCommands::SendLinkPreview(vNum, vLinkPreview, vText), true);
}

void TFrmConsole::SendLocation(const QString &vNum, const QString &vLat, const QString &vLng,
                               const QString &vText)
{
    RequireConnection();
    ExecuteJS(PageCommands::SendLocation(vNum, vLat, vLng, vText), true);
}

void TFrmConsole::ReadMessages(const QString &vID)
{
    // Not direct: the script waits for the event loop, so a failure to run it does not reach the
    // caller. The connection is still tested now and may throw.
    ExecuteJS(PageCommands::ReadMessages(vID), false);
}

void TFrmConsole::ReadMessagesUpTo(const QString &vID, double t)
{
    const QString command = PageCommands::ReadMessagesUpTo(vID, t);
    if (!command.isEmpty())
        ExecuteJS(command, false);
}

void TFrmConsole::DeleteMessages(const QString &vID)
{
    ExecuteJS(PageCommands::DeleteMessages(vID), false);
}

void TFrmConsole::ReadMessagesAndDelete(const QString &vID)
{
    // Two separate queued scripts, the reading one first; both get the id without outer blanks.
    ReadMessages(vID.trimmed());
    DeleteMessages(vID.trimmed());
}

void TFrmConsole::GetUnreadMessages()
{
    ExecuteJS(PageCommands::GetUnreadMessages(), false);
}

void TFrmConsole::GetAllChats()
{
    // One request at a time. The flag is lowered by the chat replies in ExecuteCommandConsole, and
    // a request made before that is dropped silently.
    if (FgettingChats || !FrmConsole)
        return;
    FgettingChats = true;
    try {
        FrmConsole->ExecuteJS(PageCommands::GetAllChats(), false);
    } catch (...) {
        // No answer will come to clear it; the next request must not be refused for good.
        FgettingChats = false;
        throw;
    }
}

void TFrmConsole::GetAllContacts(bool PIgnorarLeitura1)
{
    // With true nothing is asked of the page; the console just goes on to report itself
    // initialised.
    if (PIgnorarLeitura1) {
        ReleaseConnection();
        return;
    }
    // A second request is dropped while the flag is up; ReleaseConnection lowers it.
    if (FgettingContact || !FrmConsole)
        return;
    FgettingContact = true;
    try {
        FrmConsole->ExecuteJS(PageCommands::GetAllContacts(), false);
    } catch (...) {
        FgettingContact = false;
        throw;
    }
}

void TFrmConsole::GetAllGroups(bool PIgnorarLeitura1)
{
    if (PIgnorarLeitura1) {
        ReleaseConnection();
        return;
    }
    if (FrmConsole)
        FrmConsole->ExecuteJS(PageCommands::GetAllGroups(), false);
}

void TFrmConsole::GetMyNumber()
{
    ExecuteJS(PageCommands::GetMyNumber(), false);
}

void TFrmConsole::GetBatteryLevel()
{
    ExecuteJS(PageCommands::GetBatteryLevel(), false);
}

void TFrmConsole::ISLoggedin()
{
    ExecuteJS(PageCommands::ISLoggedin(), false);
}

void TFrmConsole::CheckIsConnected()
{
    ExecuteJS(PageCommands::CheckIsConnected(), false);
}

void TFrmConsole::CheckDelivered()
{
    ExecuteJS(PageCommands::CheckDelivered(), false);
}

void TFrmConsole::CheckIsValidNumber(const QString &vNumber)
{
    RequireConnection();
    ExecuteJS(PageCommands::CheckIsValidNumber(vNumber), false);
}

void TFrmConsole::NewCheckIsValidNumber(const QString &vNumber)
{
    RequireConnection();
    ExecuteJS(PageCommands::NewCheckIsValidNumber(vNumber), false);
}

void TFrmConsole::GetProfilePicThumbURL(const QString &AProfilePicThumbURL)
{
    ExecuteJS(PageCommands::GetProfilePicThumbURL(AProfilePicThumbURL), false);
}

void TFrmConsole::fGetMe()
{
    ExecuteJS(PageCommands::fGetMe(), true);
}

void TFrmConsole::getStatus(const QString &vTelefone)
{
    ExecuteJS(PageCommands::getStatus(vTelefone), true);
}

void TFrmConsole::CleanChat(const QString &vTelefone)
{
    ExecuteJS(PageCommands::CleanChat(vTelefone), true);
}

void TFrmConsole::setNewName(const QString &newName)
{
    ExecuteJS(PageCommands::setNewName(newName), true);
}

void TFrmConsole::setNewStatus(const QString &newStatus)
{
    ExecuteJS(PageCommands::setNewStatus(newStatus), true);
}

void TFrmConsole::Logout()
{
    ExecuteJS(PageCommands::Logout(), true);
}

void TFrmConsole::CreateGroup(const QString &vGroupName, const QString &PParticipantNumber)
{
    RequireConnection();
    ExecuteJS(PageCommands::CreateGroup(vGroupName, PParticipantNumber), true);
}

void TFrmConsole::GroupAddParticipant(const QString &vIDGroup, const QString &vNumber)
{
    RequireConnection();
    ExecuteJS(PageCommands::GroupAddParticipant(vIDGroup, vNumber), true);
}

void TFrmConsole::GroupRemoveParticipant(const QString &vIDGroup, const QString &vNumber)
{
    RequireConnection();
    ExecuteJS(PageCommands::GroupRemoveParticipant(vIDGroup, vNumber), true);
}

void TFrmConsole::GroupPromoteParticipant(const QString &vIDGroup, const QString &vNumber)
{
    RequireConnection();
    ExecuteJS(PageCommands::GroupPromoteParticipant(vIDGroup, vNumber), true);
}

void TFrmConsole::GroupDemoteParticipant(const QString &vIDGroup, const QString &vNumber)
{
    RequireConnection();
    ExecuteJS(PageCommands::GroupDemoteParticipant(vIDGroup, vNumber), true);
}

void TFrmConsole::GroupLeave(const QString &vIDGroup)
{
    RequireConnection();
    ExecuteJS(PageCommands::GroupLeave(vIDGroup), true);
}

void TFrmConsole::GroupDelete(const QString &vIDGroup)
{
    RequireConnection();
    ExecuteJS(PageCommands::GroupDelete(vIDGroup), true);
}

void TFrmConsole::GroupJoinViaLink(const QString &vLinkGroup)
{
    RequireConnection();
    ExecuteJS(PageCommands::GroupJoinViaLink(vLinkGroup), true);
}

void TFrmConsole::listGroupAdmins(const QString &vIDGroup)
{
    ExecuteJS(PageCommands::listGroupAdmins(vIDGroup), true);
}

void TFrmConsole::listGroupContacts(const QString &vIDGroup)
{
    ExecuteJS(PageCommands::listGroupContacts(vIDGroup), true);
}

void TFrmConsole::getGroupInviteLink(const QString &vIDGroup)
{
    ExecuteJS(PageCommands::getGroupInviteLink(vIDGroup), true);
}

void TFrmConsole::revokeGroupInviteLink(const QString &vIDGroup)
{
    ExecuteJS(PageCommands::revokeGroupInviteLink(vIDGroup), true);
}

void TFrmConsole::StartMonitor(int Seconds)
{
    // Bypasses the connection test, as PlacePageScript does for the script this monitor depends
    // on.
    ExecuteJSDir(PageCommands::StartMonitor(Seconds));
}

void TFrmConsole::StopMonitor()
{
    // Throws when there is no connection; the two callers that shut things down catch that and
    // carry on.
    ExecuteJS(PageCommands::StopMonitor(), true);
}

void TFrmConsole::QRCodeWeb_Start()
{
    // This command logs its own reports instead of leaving that to the page script. Without the
    // mark HandleConsoleLine would refuse them.
    ExecuteJS(withReportMark(PageCommands::QRCodeWeb_Start(), m_pageToken), false);
}

void TFrmConsole::QRCodeForm_Start()
{
    ExecuteJS(withReportMark(PageCommands::QRCodeForm_Start(), m_pageToken), false);
}

void TFrmConsole::ReleaseConnection()
{
    FgettingContact = false;
    // Lets waiting events through before the program is told that the console is ready.
    QCoreApplication::processEvents();
    SendNotificationCenterDirect(Th_Initialized);
}

void TFrmConsole::SendNotificationCenterDirect(TTypeHeader PValor, TReportObject *PReturnClass)
{
    // Recorded before the handler runs, and also when there is none. PReturnClass stays the
    // caller's: most replies are destroyed right after this call, so a handler must copy what it
    // wants to keep.
    FHeaderAtual = PValor;
    if (OnNotificationCenter)
        OnNotificationCenter(PValor, QString(), PReturnClass);
    // Pending events run here, inside the caller. After a notification, expect flags to have
    // changed and other handlers to have run.
    QCoreApplication::processEvents();
}

// ---- the page's console -----------------------------------------------------------------

void TFrmConsole::Chromium1ConsoleMessage(const QString &message)
{
    // Handling a line may let events run and so bring in the next one. That nested call only adds
    // its line and returns; the outer loop takes it afterwards, so lines are handled one at a time
    // and in order of arrival.
    m_pendingLines.push_back(message);
    if (m_handlingLine)
        return;
    m_handlingLine = true;
    while (!m_pendingLines.empty() && !m_closed) {
        const QString line = std::move(m_pendingLines.front());
        m_pendingLines.pop_front();
        // Caught per line, so one that fails neither ends the loop nor leaves m_handlingLine set.
        guarded("console", [&] { HandleConsoleLine(line); });
    }
    // A closed console hands nothing on any more.
    m_pendingLines.clear();
    m_handlingLine = false;
}

void TFrmConsole::HandleConsoleLine(const QString &line)
{
    // Tested before anything else reads the line; the log gets its length, not its content.
    if (line.size() > kMaxConsoleLine) {
        LogAdd(QStringLiteral("linha de %1 caracteres, acima do limite").arg(line.size()),
               QStringLiteral("CONSOLE RECUSADO"));
        return;
    }
    if (!line.startsWith(m_pageToken)) {
        // Text that looks like a report but lacks the mark is logged by length alone; other
        // console output is logged as it is.
        if (line.startsWith(QStringLiteral("{\"")))
            LogAdd(QStringLiteral("relato de %1 caracteres sem a marca do script da página")
                       .arg(line.size()),
                   QStringLiteral("CONSOLE RECUSADO"));
        else
            LogAdd(line, QStringLiteral("CONSOLE IGNORADO"));
        return;
    }
    const QString message = line.mid(m_pageToken.size());
    if (!message.startsWith(QStringLiteral("{\""))) {
        LogAdd(message, QStringLiteral("CONSOLE IGNORADO"));
        return;
    }
    // Comes before the test for empty reports: a monitor with nothing new to tell is still alive
    // and must restart the silence timer.
    PageHeard();
    if (message == kEmptyUnreadReport || message == kEmptyResult)
        return;
    LogAdd(message, QStringLiteral("CONSOLE"));
    const auto envelope = TResponseConsoleMessage::Create(message);
    ExecuteCommandConsole(*envelope);
}

void TFrmConsole::ExecuteCommandConsole(const TResponseConsoleMessage &message)
{
    if (message.JsonString.isEmpty() || message.JsonString == kEmptyResult)
        return;
    if (message.TypeHeader == Th_None)
        return;
    const QString &result = message.result;
    if (result == kEmptyResult) {
        LogAdd(message.JsonString, QStringLiteral("CONSOLE"));
        return;
    }
    // The three replies whose record is read from the result without its wrapping; a result
    // too short to have one (or none at all) leaves nothing to read.
    const auto unwrapped = [&result] {
        constexpr qsizetype kWrapping = 11; // ten characters before the record, one after
        // For example {"result":{"id":1}} has 19 characters: dropping the first 10 leaves
        // {"id":1}} and dropping the last one leaves {"id":1}. With exactly 11 characters the
        // result is empty.
        return result.size() >= kWrapping ? result.mid(10).chopped(1) : QString();
    };

    switch (message.TypeHeader) {
    case Th_GetAllContacts: {
        const auto contacts = TClassPadrao::Create<TRetornoAllContacts>(result);
        if (FOwner)
            FOwner->RaiseGetAllContactList(*contacts);
        break;
    }
    case Th_GetAllChats:
        // Kept in a member, so this list outlives the notification, unlike the replies held in
        // local variables.
        FChatList = TClassPadrao::Create<TChatList>(result);
        SendNotificationCenterDirect(message.TypeHeader, FChatList.get());
        // Lowered after the notification, so a handler that asks for the chats again from inside
        // it is still refused.
        FgettingChats = false;
        break;
    case Th_GetUnreadMessages: {
        const auto chats = TClassPadrao::Create<TChatList>(result);
        SendNotificationCenterDirect(message.TypeHeader, chats.get());
        FgettingChats = false;
        break;
    }
    case Th_GetAllGroupContacts: {
        const auto contacts = TClassPadrao::Create<TClassAllGroupContacts>(result);
        SendNotificationCenterDirect(message.TypeHeader, contacts.get());
        break;
    }
    case Th_GetBatteryLevel:
        // Without a handler the reply is not even parsed.
        if (OnNotificationCenter) {
            const auto battery = TClassPadrao::Create<TResponseBattery>(result);
            OnNotificationCenter(message.TypeHeader, battery->result, nullptr);
        }
        break;
    case Th_GetQrCodeForm:
    case Th_GetQrCodeWEB: {
        // Read from the whole message, not from its result part, since the tags are needed too. A
        // code tagged as a link or image address is not offered to the owner, nor is one without
        // AImageDif.
        const auto code = TQrCodeClass::Create(message.JsonString);
        const bool linkCode = code->tags.count(TQR_Http) || code->tags.count(TQR_Img);
        if (!linkCode && code->result && code->result->AImageDif && FOwner) {
            try {
                FOwner->RaiseGetQrCode(this, *code->result);
            } catch (const std::exception &) {
                // A handler that cannot show the code must not stop the pairing.
            }
        }
        // Both kinds of code are announced under the same header.
        SendNotificationCenterDirect(Th_GetQrCodeWEB);
        break;
    }
    case Th_GetMyNumber:
        if (OnNotificationCenter) {
            const auto number = TClassPadrao::Create<TResponseMyNumber>(result);
            OnNotificationCenter(message.TypeHeader, number->result, nullptr);
        }
        break;
    case Th_OnChangeConnect: {
        const bool connected = TClassPadrao::Create<TOnChangeConnect>(result)->result;
        // Only the loss of the connection is acted on. The page is cut off before the program is
        // told, so no further lines or titles follow the forced disconnect.
        if (!connected) {
            StopTimers();
            ResetEvents();
            if (OnNotificationCenter)
                OnNotificationCenter(Th_ForceDisconnect, QString(), nullptr);
        }
        break;
    }
    case Th_GetCheckIsValidNumber:
        if (OnNotificationCenter) {
            const auto check = TClassPadrao::Create<TResponseCheckIsValidNumber>(result);
            OnNotificationCenter(message.TypeHeader, QString(), check.get());
        }
        break;
    case Th_GetCheckIsConnected:
        if (OnNotificationCenter) {
            const auto check = TClassPadrao::Create<TResponseCheckIsConnected>(result);
            OnNotificationCenter(message.TypeHeader, QString(), check.get());
        }
        break;
    case Th_GetProfilePicThumb:
        if (OnNotificationCenter) {
            const auto picture = TClassPadrao::Create<TResponseGetProfilePicThumb>(result);
            OnNotificationCenter(message.TypeHeader, QString(), picture.get());
        }
        break;
    case Th_getAllGroups: {
        const auto groups = TClassPadrao::Create<TRetornoAllGroups>(result);
        SendNotificationCenterDirect(message.TypeHeader, groups.get());
        break;
    }
    case Th_getAllGroupAdmins: {
        const auto admins = TClassPadrao::Create<TRetornoAllGroupAdmins>(result);
        SendNotificationCenterDirect(message.TypeHeader, admins.get());
        break;
    }
    case Th_GetStatusMessage: {
        const auto status = TClassPadrao::Create<TResponseStatusMessage>(unwrapped());
        SendNotificationCenterDirect(message.TypeHeader, status.get());
        break;
    }
    case Th_GetMe: {
        const auto me = TClassPadrao::Create<TGetMeClass>(unwrapped());
        SendNotificationCenterDirect(message.TypeHeader, me.get());
        break;
    }
    case Th_NewCheckIsValidNumber: {
        const auto check = TClassPadrao::Create<TReturnCheckNumber>(unwrapped());
        SendNotificationCenterDirect(message.TypeHeader, check.get());
        break;
    }
    case Th_GetGroupInviteLink:
        if (FOwner)
            FOwner->RaiseGetInviteGroup(result);
        break;
    // A header without a case has been logged by HandleConsoleLine and goes no further.
    default:
        break;
    }
}

// ---- pairing display and browser state --------------------------------------------------

void TFrmConsole::StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm)
{
    // Set before the first notification, because title changes let through by it already read the
    // type to choose the zoom.
    FFormType = PQrCodeType;
    if (PQrCodeType == Ft_Http) {
        SendNotificationCenterDirect(Th_ConnectingFt_HTTP);
        QRCodeWeb_Start();
    } else {
        SendNotificationCenterDirect(Th_ConnectingFt_Desktop);
        QRCodeForm_Start();
    }
    if (PViewForm)
        ShowWindow();
}

void TFrmConsole::StopQrCode(TFormQrCodeType PQrCodeType)
{
    // Only the web form is ended by disconnecting; for other types there is nothing to do here.
    if (PQrCodeType == Ft_Http)
        DisConnect();
}

void TFrmConsole::ReloaderWeb()
{
    if (!FConectado)
        return;
    // Ends a load still under way before the page is fetched anew.
    m_runtime->stopLoad();
    m_runtime->reloadIgnoringCache();
}

void TFrmConsole::StopWebBrowser()
{
    LPaginaId = 0;
    try {
        StopMonitor();
    } catch (const std::exception &) {
        // The page may already be gone; stopping goes on regardless.
    }
    StopTimers();
    m_runtime->stopLoad();
    SendNotificationCenterDirect(Th_Abort);
    // Set again because the title handler is still attached and the notification above may have
    // let title changes through. The browser itself stays open and FConectado is not touched.
    LPaginaId = 0;
}

void TFrmConsole::DisConnect()
{
    if (!FConectado)
        return;
    try {
        StopTimers();
        try {
            // Needs the page and a connection, so it comes before the browser is closed and before
            // FConectado is lowered at the end.
            StopMonitor();
        } catch (const std::exception &) {
            // A page that cannot stop its monitor is closed all the same.
        }
        ClearLastQrcodeCtr();
        m_runtime->stopLoad();
        m_runtime->closeBrowser();
        QPointer<TFrmConsole> self(this);
        // Gives the browser time to begin closing. Events run meanwhile, so this object may be
        // gone afterwards.
        SleepNoFreeze(200);
        if (!self)
            return;
        LPaginaId = 0;
    } catch (const std::exception &error) {
        LogAdd(failureText(error), QStringLiteral("ERRO desconexão"));
    }
    // Also reached when a step above failed: a half-closed browser counts as disconnected.
    FConectado = false;
}

void TFrmConsole::SetZoom(int value)
{
    // The value is the negated number of steps: -2 resets the zoom and goes two steps down, while
    // 0 or more leaves it reset. An unchanged value is skipped, so repeated calls do not disturb
    // the page.
    if (value == Fzoom)
        return;
    Fzoom = value;
    m_runtime->resetZoom();
    for (int step = 0; step < -value; ++step)
        m_runtime->zoomStepDown();
}

void TFrmConsole::StopTimers()
{
    // A call already queued by PlacePageScriptSoon is stopped by this as well, as it looks whether
    // the connect timer is active.
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    m_pageSilence->stop();
    m_relogin->stop();
}

void TFrmConsole::Chromium1BeforePopup(const QUrl &url, bool userInitiated)
{
    // Only web addresses go to the desktop; a page must not open files or other programs.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        LogAdd(url.toString(), QStringLiteral("LINK BLOQUEADO"));
        return;
    }
    // A page that opens windows by itself must not flood the shop's desktop.
    if (!userInitiated) {
        // The first unclicked window starts a time span and a count; once the span has run out,
        // the next one starts both afresh. Windows the user clicked for are neither counted nor
        // held back.
        if (!FUnclickedPopups.isValid() || FUnclickedPopups.hasExpired(kUnclickedPopupWindowMs)) {
            FUnclickedPopups.start();
            FUnclickedPopupCount = 0;
        }
        // Refused windows count too. With a limit of 3 the first three would open and the fourth,
        // like any later one in the span, would only be logged.
        const bool allowed = ++FUnclickedPopupCount <= kMaxUnclickedPopups;
        LogAdd(url.toString(), allowed ? QStringLiteral("JANELA SEM CLIQUE")
                                       : QStringLiteral("JANELA SEM CLIQUE BLOQUEADA"));
        if (!allowed)
            return;
    }
    m_window->openExternally(url);
}

void TFrmConsole::Chromium1RenderProcessGone(const QString &reason)
{
    ReportLostConnection(reason);
}

void TFrmConsole::ReportLostConnection(const QString &reason)
{
    LogAdd(reason, QStringLiteral("ERRO navegador"));
    // Timers and page handlers go first, so that neither can report the same loss again.
    // FConectado and the browser are left as they are.
    StopTimers();
    ResetEvents();
    if (OnNotificationCenter)
        OnNotificationCenter(Th_ForceDisconnect, QString(), nullptr);
}

void TFrmConsole::UpdateVersionHint()
{
    const BrowserRuntime::MemoryFigures figures = m_runtime->memoryFigures();
    m_window->setVersionHint(
        ParloText(Text_MemoryUsed) + megabytes(figures.usedByApplication) + QLatin1Char('\n') +
        ParloText(Text_MemoryTotal) + megabytes(figures.totalSystem) + QLatin1Char('\n') +
        ParloText(Text_MemoryAvailable) + megabytes(figures.availableSystem) + QLatin1Char('\n') +
        ParloText(Text_MemoryLoad) + QString::number(figures.loadPercent) + QStringLiteral(" %"));
}

// ---- closing ------------------------------------------------------------------------------

void TFrmConsole::RequestClose()
{
    // Returns at once; the closing runs later from event(). Qt takes over the event object and
    // drops it if the console is destroyed first.
    QCoreApplication::postEvent(this, new QEvent(FrmConsole_Browser_Direto));
}

void TFrmConsole::PostBrowserDestroy()
{
    // Posted because this is called from the browser's own close callback, and BrowserDestroyMsg
    // would otherwise destroy the browser while that callback is still running.
    QCoreApplication::postEvent(this, new QEvent(FrmConsole_BrowserDestroy));
}

void TFrmConsole::StartSentinel()
{
    m_runtime->startSentinel();
}

bool TFrmConsole::event(QEvent *e)
{
    if (e->type() == FrmConsole_Browser_Direto) {
        // Closing sends notifications and waits, so it runs under handle: a Release on the way
        // takes effect only when the outermost handler has returned.
        handle("fechamento", [this] { RequestCloseParlo(); });
        return true;
    }
    if (e->type() == FrmConsole_BrowserDestroy) {
        handle("fechamento", [this] { BrowserDestroyMsg(); });
        return true;
    }
    return QObject::event(e);
}

void TFrmConsole::RequestCloseParlo()
{
    // Until the handshake is over, a request to close the window, from the user or from the
    // sentinel's end, merely hides it.
    FCanClose = false;
    SendNotificationCenterDirect(Th_Disconnecting);
    ResetEvents();
    m_window->hideWindow();
    // The browser's end (BrowserDestroyMsg) finishes the handshake; waiting for it here would
    // keep the component's own wait, and its fallback, from running.
    m_closeRequested = true;
    // The flag above must be up before this call: it waits, and BrowserDestroyMsg may run during
    // the wait and needs the flag to know that the console is to end.
    DisConnect();
    QTimer::singleShot(kCloseWaitMs, this, &TFrmConsole::FinishClose);
}

void TFrmConsole::FinishClose()
{
    // Two timers can lead here, the long wait from RequestCloseParlo and the short one from
    // BrowserDestroyMsg; the later one finds the console closed.
    if (m_closed)
        return;
    FCanClose = true;
    FormCloseQuery();
}

void TFrmConsole::BrowserDestroyMsg()
{
    QPointer<TFrmConsole> self(this);
    if (m_runtime->browserExists())
        m_runtime->destroyBrowser();
    // Waits and then tells whether the console still exists. Every pause is followed by a return
    // on false, since no member may be touched after that.
    const auto pause = [&self](int ms) {
        SleepNoFreeze(ms);
        return !self.isNull();
    };
    if (!pause(10))
        return;
    SendNotificationCenterDirect(Th_Disconnected);
    if (!pause(150))
        return;
    SendNotificationCenterDirect(Th_Destroying);
    if (!pause(10))
        return;
    // A disconnect alone, as from StopQrCode, ends here and keeps the console. When closing was
    // asked for, FinishClose follows at least 10 + 150 + 10 + 200 = 370 ms after this method
    // began.
    if (m_closeRequested)
        QTimer::singleShot(200, this, &TFrmConsole::FinishClose);
}

// Closing the window only hides it until the handshake allows it to close for good.
void TFrmConsole::FormCloseQuery()
{
    if (FCanClose)
        CloseAndRelease();
    else
        m_window->hideWindow();
}

void TFrmConsole::CloseAndRelease()
{
    if (m_closed)
        return;
    // Set before the notification, which lets events run: a second close request then returns
    // above, and waiting console lines are dropped.
    m_closed = true;
    m_window->hideWindow();
    StopTimers();
    SendNotificationCenterDirect(Th_Destroy);
    // Last, so that the Th_Destroy handler still finds a live console.
    Release();
}
