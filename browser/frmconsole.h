#pragma once

#include "browser/consolewindow.h"
#include "report/constants.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <memory>

class QTimer;
class TChatList;
class TFrmConsole;
class TResponseConsoleMessage;
class TResultQRCodeClass;
class TRetornoAllContacts;

// What the browser console reads from the chat component that owns it.
class ConsoleOwner
{
public:
    virtual ~ConsoleOwner() = default;

    virtual TStatusType Status() const = 0;
    virtual bool Authenticated() const = 0;
    virtual int ConfigZoom() const = 0;
    virtual int ConfigSecondsMonitor() const = 0;
    virtual QStringList PageScript() const = 0;

    // The owner's events that the console raises itself; each does nothing when unassigned.
    virtual void RaiseAfterParloJS() = 0;
    virtual void RaiseGetAllContactList(TRetornoAllContacts &AllContacts) = 0;
    virtual void RaiseGetInviteGroup(const QString &Invite) = 0;
    virtual void RaiseGetQrCode(TFrmConsole *Sender, TResultQRCodeClass &QrCode) = 0;
    // The page script placed into the page has not been heard from (it does not work on this
    // page); raised once until it is heard again.
    virtual void RaisePageScriptSilent(const QString &Reason) = 0;
    // The page script reports again after it was raised silent.
    virtual void RaisePageScriptHeard() = 0;
    // The page script is being placed into a new document of the web client: what the old one
    // was handed (texts, read marks) may have gone with it.
    virtual void RaisePageReloaded() = 0;
};

// The component's request to close the console, and the browser's own destroy request; both
// arrive as posted events, as they may come from inside a wait.
inline const QEvent::Type FrmConsole_Browser_Direto =
    static_cast<QEvent::Type>(QEvent::User + 0x101);
inline const QEvent::Type FrmConsole_BrowserDestroy =
    static_cast<QEvent::Type>(QEvent::User + 0xA06);

// The window that hosts the chat service's web client in the embedded browser: it creates the
// browser, recognises from the page's title changes that the web client is logged in, places
// the page script and starts the page's monitor, runs every page command, turns the page's
// console lines into records for the component, polls the page while paired, and closes the
// browser in an ordered handshake with the component.
class TFrmConsole : public QObject
{
    Q_OBJECT

public:
    explicit TFrmConsole(ConsoleParts parts);
    ~TFrmConsole() override;

    void SetOwner(ConsoleOwner *owner, QObject *ownerObject);
    TNotificationCenter OnNotificationCenter;
    bool MonitorLowBattry() const { return FMonitorLowBattry; }
    void SetMonitorLowBattry(bool value) { FMonitorLowBattry = value; }

    // Creates the browser and waits (at most 15 s, events flowing) until it is ready. Throws
    // Failure (Text_BrowserCreateError) when it does not come up.
    void Connect();
    void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm);
    void StopQrCode(TFormQrCodeType PQrCodeType);
    void ReloaderWeb();
    void StopWebBrowser();
    void DisConnect();
    void SetZoom(int value);
    void ReleaseConnection();
    void ExecuteJS(const QString &PScript, bool PDirect,
                   const QString &Purl = QStringLiteral("about:blank"), int pStartline = 0);
    void ExecuteJSDir(const QString &PScript, const QString &Purl = QStringLiteral("about:blank"),
                      int pStartline = 0);
    void SendNotificationCenterDirect(TTypeHeader PValor, TReportObject *PReturnClass = nullptr);
    void ResetEvents();

    // Asks the console to close (the component's close request).
    void RequestClose();
    // Lets the console go: at once when none of its handlers is running, otherwise as soon as
    // the last one has returned.
    void Release();
    // The component's fallback when the browser does not report its end in time.
    void PostBrowserDestroy();
    void StartSentinel();

    // Page commands.
    void Send(const QString &vNum, const QString &vText);
    void SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                    const QString &vText);
    void SendContact(const QString &vNumDest, const QString &vNum, const QString &vNameContact);
    void SendLinkPreview(const QString &vNum, const QString &vLinkPreview, const QString &vText);
    void SendLocation(const QString &vNum, const QString &vLat, const QString &vLng,
                      const QString &vText);
    void ReadMessages(const QString &vID);
    // Marks the chat's messages up to the time `t` (the service's seconds) read, and only once
    // the page has delivered what was sent to the chat before.
    void ReadMessagesUpTo(const QString &vID, double t);
    void DeleteMessages(const QString &vID);
    void ReadMessagesAndDelete(const QString &vID);
    void GetUnreadMessages();
    void GetAllChats();
    void GetAllContacts(bool PIgnorarLeitura1 = false);
    void GetAllGroups(bool PIgnorarLeitura1 = false);
    void GetMyNumber();
    void GetBatteryLevel();
    void ISLoggedin();
    void CheckIsConnected();
    void CheckDelivered();
    void CheckIsValidNumber(const QString &vNumber);
    void NewCheckIsValidNumber(const QString &vNumber);
    void GetProfilePicThumbURL(const QString &AProfilePicThumbURL);
    void fGetMe();
    void getStatus(const QString &vTelefone);
    void CleanChat(const QString &vTelefone);
    void setNewName(const QString &newName);
    void setNewStatus(const QString &newStatus);
    void Logout();
    void CreateGroup(const QString &vGroupName, const QString &PParticipantNumber);
    void GroupAddParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupRemoveParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupPromoteParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupDemoteParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupLeave(const QString &vIDGroup);
    void GroupDelete(const QString &vIDGroup);
    void GroupJoinViaLink(const QString &vLinkGroup);
    void listGroupAdmins(const QString &vIDGroup);
    void listGroupContacts(const QString &vIDGroup);
    void getGroupInviteLink(const QString &vIDGroup);
    void revokeGroupInviteLink(const QString &vIDGroup);
    void StartMonitor(int Seconds);
    void StopMonitor();
    void QRCodeWeb_Start();
    void QRCodeForm_Start();

    // State the component and the tests look at.
    bool Conectado() const { return FConectado; }
    int PaginaId() const { return LPaginaId; }
    int Zoom() const { return Fzoom; }
    bool CanClose() const { return FCanClose; }
    bool Closed() const { return m_closed; }
    TTypeHeader HeaderAtual() const { return FHeaderAtual; }
    TChatList *ChatList() const { return FChatList.get(); }
    bool BrowserExists() const;
    bool WindowShowing() const;
    void ShowWindow();
    BrowserRuntime &Runtime() const { return *m_runtime; }
    ConsoleWindow &Window() const { return *m_window; }

    // The mark that the page script placed by this console puts before each of its reports;
    // a line without it was written by something else in the page (a frame, another script)
    // and is refused.
    const QString &PageToken() const { return m_pageToken; }
    // Longest console line read; a longer one is refused before it is parsed.
    static constexpr qsizetype kMaxConsoleLine = 8 * 1024 * 1024;

    // Shorter timer intervals for tests of the console's logic.
    void SetTimerIntervals(int connectMs, int monitoringMs);
    // How long a placed page script may stay silent, and a reloaded page take to log in again.
    void SetPageWatchIntervals(int silenceMs, int reloginMs);

protected:
    bool event(QEvent *e) override;

private:
    void AttachBrowserEvents();
    void Form_Start();
    void Form_Normal();
    void Chromium1AfterCreated();
    void Chromium1TitleChange(const QString &title);
    void Chromium1LoadStarted();
    void OnPageSilent();
    void OnReloginOverdue();
    void ReportLostConnection(const QString &reason);
    void PageHeard();
    int SilenceMs() const;
    void Chromium1ConsoleMessage(const QString &message);
    void HandleConsoleLine(const QString &message);
    // Runs one entry from the event loop: failures are logged, and the console stays alive
    // until the entry has returned.
    template <class Work>
    void handle(const char *where, Work &&work);
    // Opens web addresses on the desktop; windows the page opens without a click are logged,
    // and only kMaxUnclickedPopups of them pass in kUnclickedPopupWindowMs.
    void Chromium1BeforePopup(const QUrl &url, bool userInitiated);
    void Chromium1RenderProcessGone(const QString &reason);
    void ExecuteCommandConsole(const TResponseConsoleMessage &message);
    void OnTimerConnect();
    void PlacePageScript();
    void PlacePageScriptSoon();
    void OnTimerMonitoring();
    bool GetAutoBatteryLeveL();
    void RequestCloseParlo();
    void FinishClose();
    void BrowserDestroyMsg();
    void FormCloseQuery();
    void CloseAndRelease();
    void UpdateVersionHint();
    void RequireConnection() const;
    void StopTimers();

    std::unique_ptr<ConsoleWindow> m_window;
    std::unique_ptr<BrowserRuntime> m_runtime;
    ConsoleOwner *FOwner = nullptr;

    int LPaginaId = 0;
    int Fzoom = 1;
    bool FCanClose = false;
    bool FConectado = false;
    QTimer *FTimerConnect;
    static constexpr int kMaxUnclickedPopups = 3;
    static constexpr qint64 kUnclickedPopupWindowMs = 60000;
    QElapsedTimer FUnclickedPopups;
    int FUnclickedPopupCount = 0;
    QTimer *FTimerMonitoring;
    int FCountBattery = 0;
    int FCountBatteryMax = 18;
    TFormQrCodeType FFormType = Ft_Http;
    TTypeHeader FHeaderAtual = Th_None;
    std::unique_ptr<TChatList> FChatList;
    bool FMonitorLowBattry = false;
    bool FgettingContact = false;
    bool FgettingChats = false;
    bool m_closeRequested = false;
    bool m_closed = false;
    // Console lines that arrived while another one was handled (its record building lets
    // events run), in page order; the outermost call hands them on one after the other.
    std::deque<QString> m_pendingLines;
    const QString m_pageToken;
    bool m_handlingLine = false;
    int m_handlersRunning = 0;
    bool m_releaseWhenIdle = false;
    // The page script lives as long as the page's document: a reload takes it away. The
    // console watches for the page script's reports (the monitor writes one every few seconds,
    // also when nothing is unread) and for the login of a reloaded page.
    QTimer *m_pageSilence;
    QTimer *m_relogin;
    bool m_scriptPlaced = false;
    int m_silenceMs = 0;
    bool m_replacedAfterSilence = false;
    bool m_silenceReported = false;
};

// The program's one browser console, or null while there is none.
extern QPointer<TFrmConsole> FrmConsole;
