#include "chat/parlo.h"

#include "browser/cefconfig.h"
#include "browser/parlojs.h"
#include "chat/parloenvironment.h"
#include "common/failure.h"
#include "common/userdialogs.h"
#include "report/chatrecords.h"
#include "report/consolelog.h"
#include "report/diversos.h"
#include "report/qrcoderecords.h"
#include "report/replyrecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// Time between the end of Disconnect and the moment OnDestroyConsole drops the reference to the
// console.
constexpr int kDestroyDelayMs = 1200;
// The close handshake's fallback, and the point after which a browser that never reports its
// end is let go so that the program can still close.
constexpr int kCloseFallbackMs = 6000;
// Counted from the same clock as the fallback, so it must stay the larger of the two; otherwise
// the wait would end before the fallback had been tried.
constexpr int kCloseGiveUpMs = 20000;

// Gives null both for a null object and for a record of another type, so one test at the caller
// covers the two cases.
template <class Record>
Record *recordAs(TReportObject *object)
{
    return dynamic_cast<Record *>(object);
}

} // namespace

TParlo::TParlo(ParloEnvironment &environment, const QString &executableFolder, QObject *parent)
    : QObject(parent)
    , m_environment(environment)
    , FDestroyTmr(new QTimer(this))
{
    FDestroyTmr->setInterval(kDestroyDelayMs);
    connect(FDestroyTmr, &QTimer::timeout, this, &TParlo::OnDestroyConsole);
    SetLanguageParlo(TL_Portugues_BR);

    if (!GlobalCEFApp || !GlobalCEFApp->IniFileOpen())
        throw Failure(QLatin1Char('\n') + ParloText(Text_GlobalCefAppNotStarted));

    m_config = std::make_unique<TParloConfig>(executableFolder);
    // Attached once m_config holds the object, because the Th_AlterConfig case reads m_config when
    // a setting reports a change.
    m_config->OnNotificationCenter = [this](TTypeHeader kind, const QString &value,
                                            TReportObject *record) {
        Int_OnNotificationCenter(kind, value, record);
    };
    m_config->SetAutoDelay(1000);
    m_config->SetSecondsMonitor(3);
    m_config->SetLowBatteryIs(30);

    m_ajustNumber = std::make_unique<TParloAdjusteNumber>();
    m_parloJS = std::make_unique<TParloJS>(
        m_environment.dialogs(),
        [this] {
            // Tested when the call happens, not here, so the event can still be assigned after
            // construction. The same holds for the error callback, which goes through
            // Int_OnErroInterno.
            if (OnUpdateJS)
                OnUpdateJS();
        },
        [this](const QString &error, const QString &info) { Int_OnErroInterno(error, info); });
}

TParlo::~TParlo()
{
    // A component on its way out tells nobody anything; the console only stops its browser.
    if (FrmConsole)
        FrmConsole->OnNotificationCenter = nullptr;
    // A destructor is noexcept by default, so an exception leaving this one would end the program;
    // it is logged instead.
    try {
        FormQrCodeStop();
    } catch (const std::exception &error) {
        qWarning("Falha ao parar o navegador: %s", error.what());
    }
}

void TParlo::Loaded()
{
    if (m_config->AutoStart())
        FormQrCodeStart(false);
}

// ---- status and events --------------------------------------------------------------------

void TParlo::ChangeStatus(TStatusType value)
{
    // Only stores the value. Callers that want the listener told follow with RaiseStatus;
    // SetQrCodeStyle changes the status without doing so.
    Fstatus = value;
}

void TParlo::RaiseStatus()
{
    // Calling an empty std::function throws std::bad_function_call, hence this test here and in
    // the other Raise methods.
    if (OnGetStatus)
        OnGetStatus();
}

QString TParlo::StatusToStr() const
{
    return StatusText(Fstatus);
}

void TParlo::SetLanguageParlo(TLanguageParlo value)
{
    FLanguageParlo = value;
    m_translator.SetTranslator(value);
}

void TParlo::SetOnLowBattery(std::function<void()> handler)
{
    m_onLowBattery = std::move(handler);
    // Reads the member, since the parameter has been moved from. A console created later gets the
    // same setting in ConsolePronto.
    if (FrmConsole)
        FrmConsole->SetMonitorLowBattry(bool(m_onLowBattery));
}

int TParlo::ConfigZoom() const
{
    return m_config->Zoom();
}

int TParlo::ConfigSecondsMonitor() const
{
    return m_config->SecondsMonitor();
}

QStringList TParlo::PageScript() const
{
    return m_parloJS->JSScript();
}

void TParlo::RaiseAfterParloJS()
{
    if (OnAfterParloJS)
        OnAfterParloJS();
}

void TParlo::RaiseGetAllContactList(TRetornoAllContacts &AllContacts)
{
    if (OnGetAllContactList)
        OnGetAllContactList(AllContacts);
}

void TParlo::RaiseGetInviteGroup(const QString &Invite)
{
    if (OnGetInviteGroup)
        OnGetInviteGroup(Invite);
}

void TParlo::RaiseGetQrCode(TFrmConsole *Sender, TResultQRCodeClass &QrCode)
{
    if (OnGetQrCode)
        OnGetQrCode(Sender, QrCode);
}

void TParlo::RaisePageScriptSilent(const QString &Reason)
{
    if (OnPageScriptSilent)
        OnPageScriptSilent(Reason);
}

void TParlo::RaisePageScriptHeard()
{
    if (OnPageScriptHeard)
        OnPageScriptHeard();
}

void TParlo::RaisePageReloaded()
{
    if (OnPageReloaded)
        OnPageReloaded();
}

void TParlo::Int_OnErroInterno(const QString &PError, const QString &PInfoAdc)
{
    if (OnErroAndWarning)
        OnErroAndWarning(PError, PInfoAdc);
}

// ---- the dispatcher -----------------------------------------------------------------------

void TParlo::Int_OnNotificationCenter(TTypeHeader PTypeHeader, const QString &PValue,
                                      TReportObject *PReturnClass)
{
    // Status kinds store the new value before raising anything, so a handler that reads Status()
    // sees it. A record of the wrong type is passed over quietly, except for the chat lists, and
    // kinds without a case are ignored.
    switch (PTypeHeader) {
    case Th_AlterConfig:
        if (FrmConsole)
            FrmConsole->SetZoom(m_config->Zoom());
        break;
    case Th_GetCheckIsValidNumber:
        if (FrmConsole && OnGetCheckIsValidNumber) {
            if (auto *check = recordAs<TResponseCheckIsValidNumber>(PReturnClass))
                OnGetCheckIsValidNumber(check->number, check->result);
        }
        break;
    case Th_GetProfilePicThumb:
        if (FrmConsole && OnGetProfilePicThumb) {
            if (auto *picture = recordAs<TResponseGetProfilePicThumb>(PReturnClass))
                OnGetProfilePicThumb(picture->base64);
        }
        break;
    case Th_GetAllChats:
    case Th_GetUnreadMessages: {
        // Both kinds carry the same record type, so the kind alone decides which event is raised.
        // A missing or foreign record throws here even when no handler is assigned.
        auto *chats = recordAs<TChatList>(PReturnClass);
        if (!chats)
            throw Failure(ParloText(Text_UnknownError) +
                          QStringLiteral(" in Int_OnNotificationCenter"));
        if (PTypeHeader == Th_GetAllChats && OnGetChatList)
            OnGetChatList(*chats);
        if (PTypeHeader == Th_GetUnreadMessages && OnGetUnReadMessages)
            OnGetUnReadMessages(*chats);
        break;
    }
    case Th_ConnectedDown:
        // Stored before Disconnect, which throws while the status is Parlo_Destroying or
        // Server_Disconnecting. Disconnect then waits with events running, so this dispatcher is
        // entered again, for Th_Destroy among others, while this case is still on the stack.
        ChangeStatus(Server_ConnectedDown);
        RaiseStatus();
        Disconnect();
        break;
    case Th_ForceDisconnect:
        if (OnDisconnectedBrute)
            OnDisconnectedBrute();
        Disconnect();
        break;
    case Th_Initialized:
        // Makes Authenticated() true before OnAfterInitialize runs, so that handler can already
        // pass Auth.
        ChangeStatus(Parlo_Initialized);
        if (OnAfterInitialize)
            OnAfterInitialize();
        RaiseStatus();
        break;
    case Th_Initializing:
        // Leaves Fstatus as it is and only raises it again after asking for the number and the
        // contacts.
        if (FrmConsole) {
            FrmConsole->GetMyNumber();
            SleepNoFreeze(40);
            // The pause lets events run, and one of them may have released the console, so the
            // pointer is tested a second time.
            if (FrmConsole)
                FrmConsole->GetAllContacts(true);
            RaiseStatus();
        }
        break;
    case Th_getAllGroups:
        if (auto *groups = recordAs<TRetornoAllGroups>(PReturnClass); groups && OnGetAllGroupList)
            OnGetAllGroupList(*groups);
        break;
    case Th_getAllGroupAdmins:
        if (auto *admins = recordAs<TRetornoAllGroupAdmins>(PReturnClass);
            admins && OnGetAllGroupAdmins)
            OnGetAllGroupAdmins(*admins);
        break;
    case Th_GetAllGroupContacts:
        if (auto *contacts = recordAs<TClassAllGroupContacts>(PReturnClass);
            contacts && OnGetAllGroupContacts)
            OnGetAllGroupContacts(*contacts);
        break;
    case Th_GetMyNumber:
        // The number is kept before the event, which carries no argument; the handler reads it
        // through MyNumber().
        FMyNumber = m_ajustNumber->FormatOut(PValue);
        if (OnGetMyNumber)
            OnGetMyNumber();
        break;
    case Th_GetStatusMessage:
        if (auto *status = recordAs<TResponseStatusMessage>(PReturnClass);
            status && OnGetStatusMessage)
            OnGetStatusMessage(*status);
        break;
    case Th_GetMe:
        if (auto *me = recordAs<TGetMeClass>(PReturnClass); me && OnGetMe)
            OnGetMe(*me);
        break;
    case Th_NewCheckIsValidNumber:
        if (auto *check = recordAs<TReturnCheckNumber>(PReturnClass); check && OnNewGetNumber)
            OnNewGetNumber(*check);
        break;
    case Th_GetBatteryLevel: {
        bool isNumber = false;
        const int level = PValue.toInt(&isNumber);
        // Text that is not a whole number becomes -1, the same value BatteryLevel() gives before
        // the first report.
        FGetBatteryLevel = isNumber ? level : -1;
        if (m_onLowBattery) {
            // The limit itself counts as low: with a limit of 30, a level of 30 raises the low
            // battery event and 31 raises OnGetBatteryLevel instead.
            if (FGetBatteryLevel <= m_config->LowBatteryIs())
                m_onLowBattery();
            else if (OnGetBatteryLevel)
                OnGetBatteryLevel();
        }
        break;
    }
    case Th_GetCheckIsConnected:
        if (FrmConsole && OnIsConnected) {
            if (auto *check = recordAs<TResponseCheckIsConnected>(PReturnClass))
                OnIsConnected(check->result);
        }
        break;
    case Th_Connected:
    case Th_Disconnected:
        // One case serves both kinds, the comparison giving true for Th_Connected. The displayed
        // code is cleared either way, because it no longer matches the session.
        SetAuth(PTypeHeader == Th_Connected);
        LimparQrCodeInterno();
        break;
    case Th_Abort:
        ChangeStatus(Server_Disconnected);
        RaiseStatus();
        break;
    case Th_GetQrCodeForm:
        ChangeStatus(Server_ConnectingReaderCode);
        RaiseStatus();
        break;
    case Th_Disconnecting:
        ChangeStatus(Server_Disconnecting);
        RaiseStatus();
        break;
    case Th_Connecting:
        ChangeStatus(Server_Connecting);
        RaiseStatus();
        break;
    case Th_ConnectingNoPhone:
        ChangeStatus(Server_ConnectingNoPhone);
        RaiseStatus();
        break;
    case Th_Destroy:
        // This is the status that ends the wait in Disconnect and that the closing window polls
        // for.
        ChangeStatus(Parlo_Destroy);
        RaiseStatus();
        break;
    case Th_Destroying:
        ChangeStatus(Parlo_Destroying);
        RaiseStatus();
        break;
    default:
        break;
    }
}

void TParlo::SetAuth(bool Value)
{
    // A repeated connect notice ends here without any event, so OnConnected is raised once per
    // connection.
    if (Value && Fstatus == Server_Connected)
        return;
    if (Value) {
        ChangeStatus(Server_Connected);
        if (OnConnected)
            OnConnected();
    } else if (Fstatus == Server_Connected) {
        // Changed before the console is told and before OnDisconnected, so a further disconnect
        // notice arriving meanwhile fails the test above and does not raise the event twice.
        ChangeStatus(Server_Disconnected);
        if (FrmConsole)
            FrmConsole->DisConnect();
        if (OnDisconnected)
            OnDisconnected();
    }
    RaiseStatus();
}

void TParlo::LimparQrCodeInterno()
{
    // Leaves early because the empty record serves nobody but this event.
    if (!OnGetQrCode)
        return;
    const auto empty = TClassPadrao::Create<TResultQRCodeClass>(QStringLiteral(R"({"result":[]})"));
    // The sender is the channel here but the console in RaiseGetQrCode, so a handler must not
    // assume that Sender is a TFrmConsole. An empty result list is how it learns that there is no
    // code to show.
    OnGetQrCode(this, *empty);
}

// ---- starting -----------------------------------------------------------------------------

bool TParlo::Auth(bool PRaise)
{
    // Being connected is not enough: Authenticated() holds only in Parlo_Initialized, so
    // Server_Connected still fails here. PRaise chooses between an exception and a plain false.
    if (Authenticated())
        return true;
    if (PRaise)
        throw Failure(ParloText(Text_StatusServer_Disconnected));
    return false;
}

bool TParlo::ConsolePronto()
{
    // Once the browser runtime has reported an error no console is created; the answer is just
    // whether one already exists.
    if (GlobalCEFApp && GlobalCEFApp->ErrorInt())
        return !FrmConsole.isNull();
    if (FrmConsole)
        return true;
    // Taken before the attempt because notifications raised while connecting can move the status,
    // and FormQrCodeStart creates a console only from Parlo_Destroy or Server_Disconnected.
    const TStatusType statusBefore = Fstatus;
    try {
        m_parloJS->UpdateNow();
        // When the script is not ready nothing is created and the method ends with false, with no
        // exception and no change of status.
        if (m_parloJS->Ready()) {
            // Rearms Disconnect, which does its work once per console and returns early while this
            // flag is set.
            FDestruido = false;
            auto *console = new TFrmConsole(m_environment.createConsoleParts());
            // Published before Connect, so that the catch block can find and release a console
            // that failed halfway.
            FrmConsole = console;
            console->SetOwner(this, this);
            // Owner, handler and battery setting are in place before Connect, because a
            // notification sent during it would otherwise reach nobody.
            console->OnNotificationCenter = [this](TTypeHeader kind, const QString &value,
                                                   TReportObject *record) {
                Int_OnNotificationCenter(kind, value, record);
            };
            console->SetMonitorLowBattry(bool(m_onLowBattery));
            console->Connect();
        }
    } catch (const std::exception &error) {
        LogAdd(failureText(error), QStringLiteral("ERRO navegador"));
        ReleaseFailedConsole();
        // Back to where the attempt started, so that the next start tries again.
        ChangeStatus(statusBefore);
        RaiseStatus();
        return false;
    }
    return !FrmConsole.isNull();
}

// A console whose browser never came up is of no use; the next start makes a fresh one.
void TParlo::ReleaseFailedConsole()
{
    if (!FrmConsole)
        return;
    // The shared pointer is cleared before Release, so code that runs during the release already
    // sees that there is no console.
    TFrmConsole *failed = FrmConsole;
    FrmConsole = nullptr;
    failed->Release();
}

void TParlo::FormQrCodeStart(bool PViewForm)
{
    // Set by ShutDown and not reset anywhere in this class, so no start succeeds after it.
    if (FEncerrando)
        return;
    // Must be read before ConsolePronto, which may create the console. Only one that existed
    // earlier needs its page reloaded; a new one has just been told to connect.
    const bool hadConsole = !FrmConsole.isNull();
    if (Fstatus == Parlo_Destroying || Fstatus == Server_Disconnecting) {
        m_environment.dialogs().showMessage(ParloText(Text_PreviousSessionRunning),
                                            UserDialogs::Icon::Error);
        return;
    }
    // The caller's wish counts only when starting from rest. From Server_Disconnected with
    // PViewForm false the view stays hidden, while from Server_Connecting the same call asks for
    // it to be shown.
    bool view = true;
    if (Fstatus == Parlo_Destroy || Fstatus == Server_Disconnected) {
        if (!ConsolePronto()) {
            m_environment.dialogs().showMessage(ParloText(Text_PageScriptNotReady),
                                                UserDialogs::Icon::Error);
            return;
        }
        view = PViewForm;
        if (hadConsole)
            FormQrCodeReloader();
    }
    SleepNoFreeze(30);
    // Tested again because events ran during the pause.
    if (FrmConsole)
        FrmConsole->StartQrCode(FFormQrCodeType, view);
}

void TParlo::FormQrCodeStop()
{
    if (FrmConsole)
        FrmConsole->StopQrCode(FFormQrCodeType);
}

void TParlo::FormQrCodeReloader()
{
    if (FrmConsole)
        FrmConsole->ReloaderWeb();
}

void TParlo::SetQrCodeStyle(TFormQrCodeType Value)
{
    if (Value == FFormQrCodeType)
        return;
    // The style cannot change in an initialized session; choosing the current style again has
    // already returned and is therefore allowed at any time.
    if (Fstatus == Parlo_Initialized)
        throw Failure(ParloText(Text_NotAfterInit));
    LimparQrCodeInterno();
    if (FrmConsole)
        FrmConsole->StopWebBrowser();
    FFormQrCodeType = Value;
    // Brings the status back to rest, so the next FormQrCodeStart goes through ConsolePronto and
    // reloads the existing console in the new style.
    ChangeStatus(Server_Disconnected);
}

bool TParlo::FormQrCodeShowing() const
{
    // Only the Ft_Http style counts as showing a window, and without a console the answer is
    // false.
    return FFormQrCodeType == Ft_Http && FrmConsole && FrmConsole->WindowShowing();
}

void TParlo::SetFormQrCodeShowing(bool)
{
    if (!FrmConsole)
        throw Failure(ParloText(Text_UnknownError));
    if (FFormQrCodeType == Ft_Http)
        FrmConsole->ShowWindow();
}

// ---- closing ------------------------------------------------------------------------------

void TParlo::Disconnect()
{
    // Comes before the FDestruido test, so a call made while the console reports that it is
    // closing throws, whereas a call after the close has finished returns quietly.
    if (Fstatus == Parlo_Destroying || Fstatus == Server_Disconnecting)
        throw Failure(ParloText(Text_ClosingApplication));
    if (FDestruido)
        return;
    // Set before the wait, since a handler running during it may call Disconnect again; that call
    // must return instead of starting a second wait inside the first.
    FDestruido = true;

    QElapsedTimer clock;
    clock.start();
    if (FrmConsole) {
        FrmConsole->RequestClose();
        bool fallbackDone = false;
        // The status changes only through notifications dispatched inside SleepNoFreeze, so a
        // pause that blocked events would make this loop run until the give-up time. A console
        // that ends after 2 seconds leaves here at once; one still silent at 6 seconds gets the
        // fallback once, and at 20 seconds it is released.
        while (Fstatus != Parlo_Destroy) {
            SleepNoFreeze(10);
            if (!fallbackDone && clock.elapsed() >= kCloseFallbackMs && Fstatus != Parlo_Destroy) {
                fallbackDone = true;
                if (FrmConsole) {
                    FrmConsole->StartSentinel();
                    SleepNoFreeze(100);
                    // The 100 ms pause runs events too, so the console may have ended by itself in
                    // the meantime.
                    if (FrmConsole)
                        FrmConsole->PostBrowserDestroy();
                }
            }
            if (clock.elapsed() >= kCloseGiveUpMs) {
                LogAdd(QStringLiteral("O navegador não terminou a tempo; liberado à força"),
                       QStringLiteral("ERRO fechamento"));
                ReleaseFailedConsole();
                // No console is left to send this notice, so it is dispatched by hand; it sets
                // Parlo_Destroy, which ends the loop and informs the listener.
                Int_OnNotificationCenter(Th_Destroy, QString(), nullptr);
            }
        }
    }
    FDestroyTmr->start();
}

void TParlo::OnDestroyConsole()
{
    // A QTimer repeats unless told otherwise, so without the stop this would fire again every 1200
    // ms and drop a console created later.
    FDestroyTmr->stop();
    FrmConsole = nullptr;
}

void TParlo::ShutDown(bool PWarning)
{
    // Refusing leaves through an exception before anything has changed, so the program carries on
    // as before. With PWarning false no question is asked.
    if (PWarning && !m_environment.dialogs().askYesNo(ParloText(Text_ConfirmExit)))
        throw SilentAbort();
    // From here on the program is ending: nothing new is started or sent.
    FEncerrando = true;
    // Kept in a local variable so that it lasts until Disconnect has finished, also when that
    // throws. The condition is checked by the window while events run.
    auto closing = m_environment.showClosingWindow(ParloText(Text_ShuttingDown),
                                                   ParloText(Text_StoppingThreads),
                                                   [this] { return Fstatus == Parlo_Destroy; });
    m_environment.hideMainWindow();
    Disconnect();
}

// ---- sending and the family of operations -------------------------------------------------

bool TParlo::available(bool evenWhenTerminating) const
{
    // Queries that pass true still work during shutdown; sending and group operations use the
    // default and stop as soon as ShutDown has set the flag.
    return FrmConsole && (evenWhenTerminating || !FEncerrando);
}

bool TParlo::acceptIdentifier(const QString &number, QString &identifier, const QString &prefix)
{
    // A chat the page reported is answered exactly there: rewriting its digits as a typed
    // number would put a country code in front of a foreign one and reach a stranger.
    if (number.contains(QLatin1Char('@'))) {
        identifier = number;
        return true;
    }
    // Success is recognised by the "@" in the formatted result. On refusal the identifier keeps
    // that result, which is also what the error event carries.
    identifier = m_ajustNumber->FormatIn(number);
    if (identifier.contains(QLatin1Char('@')))
        return true;
    Int_OnErroInterno(prefix + ParloText(Text_InvalidNumber), identifier);
    return false;
}

bool TParlo::acceptNotBlank(const QString &value, const QString &info)
{
    // Trimming serves the test only: a text of three spaces is refused, but an accepted text is
    // sent with its own spaces. The second argument merely accompanies the error.
    if (!value.trimmed().isEmpty())
        return true;
    Int_OnErroInterno(ParloText(Text_NoContentToSend), info);
    return false;
}

void TParlo::handBack(bool delayed, ConsoleAction action)
{
    const int autoDelay = m_config->AutoDelay();
    const int delay = delayed && autoDelay > 0 ? QRandomGenerator::global()->bounded(autoDelay) : 0;
    handBackAfter(delay, std::move(action));
}

void TParlo::handBackAfterSends(ConsoleAction action)
{
    // Every send waits less than AutoDelay; without a wait, the work runs in the order it was
    // handed back.
    handBackAfter(std::max(m_config->AutoDelay(), 0), std::move(action));
}

void TParlo::handBackAfter(int delay, ConsoleAction action)
{
    QTimer::singleShot(delay, this, [action = std::move(action)] {
        if (!FrmConsole || FrmConsole->Closed())
            return;
        try {
            action(*FrmConsole);
        } catch (const std::exception &error) {
            LogAdd(failureText(error), QStringLiteral("ERRO envio"));
        }
    });
}

void TParlo::onConsole(const ConsoleAction &action) const
{
    // Runs before returning, which is why its callers may capture by reference; an exception from
    // the console goes straight to them.
    if (FrmConsole)
        action(*FrmConsole);
}

void TParlo::Send(const QString &PNumberPhone, const QString &PMessage, const QString &PEtapa)
{
    if (!available())
        return;
    QString identifier;
    if (!acceptIdentifier(PNumberPhone, identifier) || !acceptNotBlank(PMessage, identifier))
        return;
    // Only the conversation manager marks a chat read, up to what it has handled: a text that
    // went out must not mark read a message that is still to be answered.
    handBack(true, [identifier, PMessage, PEtapa](TFrmConsole &console) {
        console.Send(identifier, PMessage);
        if (!PEtapa.isEmpty())
            console.ReadMessagesAndDelete(identifier);
    });
}

void TParlo::ReadMessages(const QString &vID)
{
    if (!available())
        return;
    // Acts on the console directly, without the random delay, and takes the identifier exactly as
    // given.
    if (m_config->AutoDelete())
        FrmConsole->ReadMessagesAndDelete(vID);
    else
        FrmConsole->ReadMessages(vID);
}

void TParlo::ReadMessagesUpTo(const QString &vID, double t)
{
    if (!available())
        return;
    handBackAfterSends([vID, t](TFrmConsole &console) { console.ReadMessagesUpTo(vID, t); });
}

void TParlo::SendFile(const QString &PNumberPhone, const QString &PFileName,
                      const QString &PMessage)
{
    if (!available())
        return;
    const QString prefix = QStringLiteral("SendFile: ");
    QString identifier;
    if (!acceptIdentifier(PNumberPhone, identifier, prefix))
        return;
    const QString fileName = PFileName.trimmed();
    const QFileInfo info(fileName);
    if (!info.exists()) {
        Int_OnErroInterno(prefix + ParloFormat(Text_InvalidPath, {fileName}), fileName);
        return;
    }
    if (info.size() == 0) {
        Int_OnErroInterno(prefix + ParloFormat(Text_FileError, {fileName}), fileName);
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Int_OnErroInterno(prefix + ParloText(Text_UnknownError), fileName);
        return;
    }
    const QString content =
        StrExtFile_Base64Type(fileName) + QString::fromLatin1(file.readAll().toBase64());
    handBack(true, [identifier, content, fileName, PMessage](TFrmConsole &console) {
        console.SendBase64(content, identifier, fileName, PMessage);
    });
}

void TParlo::SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                        const QString &vMess)
{
    if (!available())
        return;
    QString identifier;
    if (!acceptIdentifier(vNum, identifier) || !acceptNotBlank(vBase64, identifier))
        return;
    handBack(true, [=](TFrmConsole &console) {
        console.SendBase64(vBase64, identifier, vFileName, vMess);
    });
}

void TParlo::SendLinkPreview(const QString &PNumberPhone, const QString &PVideoLink,
                             const QString &PMessage)
{
    if (!available())
        return;
    QString identifier;
    if (!acceptIdentifier(PNumberPhone, identifier) || !acceptNotBlank(PMessage, identifier) ||
        !acceptNotBlank(PVideoLink, identifier))
        return;
    handBack(true, [=](TFrmConsole &console) {
        console.SendLinkPreview(identifier, PVideoLink, PMessage);
    });
}

void TParlo::SendLocation(const QString &PNumberPhone, const QString &PLat, const QString &PLng,
                          const QString &PMessage)
{
    if (!available())
        return;
    QString identifier;
    if (!acceptIdentifier(PNumberPhone, identifier) || !acceptNotBlank(PMessage, identifier) ||
        !acceptNotBlank(PLat, identifier) || !acceptNotBlank(PLng, identifier))
        return;
    handBack(true,
             [=](TFrmConsole &console) { console.SendLocation(identifier, PLat, PLng, PMessage); });
}

void TParlo::SendContact(const QString &PNumberPhone, const QString &PNumber,
                         const QString &PNameContact)
{
    if (!available())
        return;
    QString identifier;
    // Only the recipient is turned into an identifier; the number being shared is merely checked
    // for blankness and passed on as typed.
    if (!acceptIdentifier(PNumberPhone, identifier) || !acceptNotBlank(PNumber, identifier))
        return;
    handBack(true,
             [=](TFrmConsole &console) { console.SendContact(identifier, PNumber, PNameContact); });
}

void TParlo::CheckDelivered()
{
    if (available())
        handBack(true, [](TFrmConsole &console) { console.CheckDelivered(); });
}

void TParlo::GetUnReadMessages()
{
    if (available())
        handBack(true, [](TFrmConsole &console) { console.GetUnreadMessages(); });
}

void TParlo::createGroup(const QString &PGroupName, const QString &PParticipantNumber)
{
    if (!available())
        return;
    QString identifier;
    // The participant comes first so that a blank group name can be reported together with the
    // identifier.
    if (!acceptIdentifier(PParticipantNumber, identifier) ||
        !acceptNotBlank(PGroupName, identifier))
        return;
    handBack(true, [=](TFrmConsole &console) { console.CreateGroup(PGroupName, identifier); });
}

void TParlo::CheckIsValidNumber(const QString &PNumberPhone)
{
    QString identifier;
    // Availability is tested first, so without a console even a bad number is not reported.
    // Passing false skips the random delay but not the trip through the event loop.
    if (available() && acceptIdentifier(PNumberPhone, identifier))
        handBack(false, [=](TFrmConsole &console) { console.CheckIsValidNumber(identifier); });
}

void TParlo::NewCheckIsValidNumber(const QString &PNumberPhone)
{
    QString identifier;
    if (available() && acceptIdentifier(PNumberPhone, identifier))
        handBack(false, [=](TFrmConsole &console) { console.NewCheckIsValidNumber(identifier); });
}

void TParlo::GroupAddParticipant(const QString &PIDGroup, const QString &PNumber)
{
    QString identifier;
    // Only the participant is checked and formatted; the group identifier goes to the console
    // unchanged. The remove, promote and demote operations follow the same rule.
    if (available() && acceptIdentifier(PNumber, identifier))
        handBack(false,
                 [=](TFrmConsole &console) { console.GroupAddParticipant(PIDGroup, identifier); });
}

void TParlo::GroupRemoveParticipant(const QString &PIDGroup, const QString &PNumber)
{
    QString identifier;
    if (available() && acceptIdentifier(PNumber, identifier))
        handBack(false, [=](TFrmConsole &console) {
            console.GroupRemoveParticipant(PIDGroup, identifier);
        });
}

void TParlo::GroupPromoteParticipant(const QString &PIDGroup, const QString &PNumber)
{
    QString identifier;
    if (available() && acceptIdentifier(PNumber, identifier))
        handBack(false, [=](TFrmConsole &console) {
            console.GroupPromoteParticipant(PIDGroup, identifier);
        });
}

void TParlo::GroupDemoteParticipant(const QString &PIDGroup, const QString &PNumber)
{
    QString identifier;
    if (available() && acceptIdentifier(PNumber, identifier))
        handBack(false, [=](TFrmConsole &console) {
            console.GroupDemoteParticipant(PIDGroup, identifier);
        });
}

void TParlo::GroupLeave(const QString &PIDGroup)
{
    // The value doubles as the error's extra information, so a refused blank identifier is
    // reported as it was given.
    if (available() && acceptNotBlank(PIDGroup, PIDGroup))
        handBack(false, [=](TFrmConsole &console) { console.GroupLeave(PIDGroup); });
}

void TParlo::GroupDelete(const QString &PIDGroup)
{
    if (available() && acceptNotBlank(PIDGroup, PIDGroup))
        handBack(false, [=](TFrmConsole &console) { console.GroupDelete(PIDGroup); });
}

void TParlo::GroupRemoveInviteLink(const QString &PIDGroup)
{
    if (available() && acceptNotBlank(PIDGroup, PIDGroup))
        handBack(false, [=](TFrmConsole &console) { console.revokeGroupInviteLink(PIDGroup); });
}

void TParlo::listGroupContacts(const QString &PIDGroup)
{
    if (available() && acceptNotBlank(PIDGroup, PIDGroup))
        handBack(false, [=](TFrmConsole &console) {
            // Both requests share one action, so if the first throws, the second is skipped and
            // the failure is logged once.
            console.listGroupContacts(PIDGroup);
            console.listGroupAdmins(PIDGroup);
        });
}

void TParlo::GroupJoinViaLink(const QString &PLinkGroup)
{
    if (available() && acceptNotBlank(PLinkGroup, PLinkGroup))
        handBack(false, [=](TFrmConsole &console) { console.GroupJoinViaLink(PLinkGroup); });
}

void TParlo::Logtout()
{
    if (available())
        handBack(false, [](TFrmConsole &console) { console.Logout(); });
}

void TParlo::GetStatusContact(const QString &PNumber)
{
    QString identifier;
    // Capturing the local identifier by reference works because onConsole finishes before this
    // method returns; moving the call to handBack would require a copy.
    if (available() && acceptIdentifier(PNumber, identifier))
        onConsole([&](TFrmConsole &console) { console.getStatus(identifier); });
}

void TParlo::CleanALLChat(const QString &PNumber)
{
    QString identifier;
    if (available() && acceptIdentifier(PNumber, identifier))
        onConsole([&](TFrmConsole &console) { console.CleanChat(identifier); });
}

void TParlo::GetGroupInviteLink(const QString &PIDGroup)
{
    if (available() && acceptNotBlank(PIDGroup, PIDGroup))
        onConsole([&](TFrmConsole &console) { console.getGroupInviteLink(PIDGroup); });
}

void TParlo::SetProfileName(const QString &vName)
{
    // The text is not checked, so a blank name reaches the console as well; SetStatus treats its
    // text the same way.
    if (available())
        onConsole([&](TFrmConsole &console) { console.setNewName(vName); });
}

void TParlo::SetStatus(const QString &vStatus)
{
    if (available())
        onConsole([&](TFrmConsole &console) { console.setNewStatus(vStatus); });
}

void TParlo::GetMe()
{
    if (available())
        onConsole([](TFrmConsole &console) { console.fGetMe(); });
}

void TParlo::GetBatteryStatus()
{
    // Passing true keeps this query usable after ShutDown has begun, as with the queries that
    // follow.
    if (available(true))
        onConsole([](TFrmConsole &console) { console.GetBatteryLevel(); });
}

void TParlo::CheckIsConnected()
{
    if (available(true))
        onConsole([](TFrmConsole &console) { console.CheckIsConnected(); });
}

void TParlo::GetAllContacts()
{
    if (available(true))
        onConsole([](TFrmConsole &console) { console.GetAllContacts(false); });
}

void TParlo::GetAllGroups()
{
    if (available(true))
        onConsole([](TFrmConsole &console) { console.GetAllGroups(false); });
}

void TParlo::GetAllChats()
{
    if (available(true))
        onConsole([](TFrmConsole &console) { console.GetAllChats(); });
}

void TParlo::getProfilePicThumb(const QString &AProfilePicThumbURL)
{
    if (available(true))
        onConsole(
            [&](TFrmConsole &console) { console.GetProfilePicThumbURL(AProfilePicThumbURL); });
}

TChatClass *TParlo::GetChat(int Pindex) const
{
    // The list is missing as well as the console when no full chat list has been received, and
    // both give null.
    if (!FrmConsole || !FrmConsole->ChatList())
        return nullptr;
    const auto &chats = FrmConsole->ChatList()->result;
    // Tested while still signed, since a negative index would become a huge one in the cast below.
    // With 3 chats, 0 to 2 are accepted; -1 and 3 give null.
    if (Pindex < 0 || Pindex >= static_cast<int>(chats.size()))
        return nullptr;
    // The list keeps ownership, so the pointer is good only as long as the console's current list
    // holds that chat; callers should not store or delete it.
    return chats[static_cast<std::size_t>(Pindex)].get();
}
