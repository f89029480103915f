#pragma once

#include "browser/frmconsole.h"
#include "browser/translatorparlo.h"
#include "chat/adjustnumber.h"
#include "chat/chatchannel.h"
#include "chat/parloconfig.h"

#include <QObject>

#include <memory>

class ParloEnvironment;
class QTimer;
class TChatClass;
class TClassAllGroupContacts;
class TGetMeClass;
class TParloJS;
class TResponseStatusMessage;
class TRetornoAllGroupAdmins;
class TRetornoAllGroups;
class TReturnCheckNumber;

// The chat channel: owns the settings, the phone number helper and the page script, creates and
// commands the single browser console that hosts the chat service's web client, turns the
// console's notifications into a connection status and events, and offers the operations that
// send messages and query the service. Every operation returns at once; answers come later as
// events, all on the user-interface thread.
class TParlo : public QObject, public ChatChannel, public ConsoleOwner
{
    Q_OBJECT

public:
    static constexpr const char *kVersion = "3.2.0.0";

    // Throws Failure when the runtime configuration has not been started.
    TParlo(ParloEnvironment &environment, const QString &executableFolder,
           QObject *parent = nullptr);
    ~TParlo() override;

    // Once the program has applied its settings: starts by itself when AutoStart is set.
    void Loaded();

    // ChatChannel
    bool Auth(bool PRaise) override;
    TFormQrCodeType FormQrCodeType() const override { return FFormQrCodeType; }
    void SetQrCodeStyle(TFormQrCodeType Value) override;
    void FormQrCodeStart(bool PViewForm) override;
    bool FormQrCodeShowing() const override;
    void SetFormQrCodeShowing(bool value) override;
    void Send(const QString &PNumberPhone, const QString &PMessage,
              const QString &PEtapa = {}) override;
    void ReadMessages(const QString &vID) override;
    void ReadMessagesUpTo(const QString &vID, double t) override;
    void ShutDown(bool PWarning) override;

    // ConsoleOwner
    TStatusType Status() const override { return Fstatus; }
    bool Authenticated() const override { return Fstatus == Parlo_Initialized; }
    int ConfigZoom() const override;
    int ConfigSecondsMonitor() const override;
    QStringList PageScript() const override;
    void RaiseAfterParloJS() override;
    void RaiseGetAllContactList(TRetornoAllContacts &AllContacts) override;
    void RaiseGetInviteGroup(const QString &Invite) override;
    void RaiseGetQrCode(TFrmConsole *Sender, TResultQRCodeClass &QrCode) override;
    void RaisePageScriptSilent(const QString &Reason) override;
    void RaisePageScriptHeard() override;
    void RaisePageReloaded() override;

    // The close sequence: asks the console to close and waits (events flowing) for its end.
    void Disconnect();
    void FormQrCodeStop();
    void FormQrCodeReloader();
    // Whether a browser console is ready, creating it when needed.
    bool ConsolePronto();

    // The rest of the channel's operations.
    void SendFile(const QString &PNumberPhone, const QString &PFileName, const QString &PMessage);
    void SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                    const QString &vMess);
    void SendLinkPreview(const QString &PNumberPhone, const QString &PVideoLink,
                         const QString &PMessage);
    void SendLocation(const QString &PNumberPhone, const QString &PLat, const QString &PLng,
                      const QString &PMessage);
    void SendContact(const QString &PNumberPhone, const QString &PNumber,
                     const QString &PNameContact);
    void CheckDelivered();
    void GetUnReadMessages();
    void createGroup(const QString &PGroupName, const QString &PParticipantNumber);
    void CheckIsValidNumber(const QString &PNumberPhone);
    void NewCheckIsValidNumber(const QString &PNumberPhone);
    void GroupAddParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupRemoveParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupPromoteParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupDemoteParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupLeave(const QString &PIDGroup);
    void GroupDelete(const QString &PIDGroup);
    void GroupRemoveInviteLink(const QString &PIDGroup);
    void listGroupContacts(const QString &PIDGroup);
    void GroupJoinViaLink(const QString &PLinkGroup);
    void Logtout();
    void GetStatusContact(const QString &PNumber);
    void CleanALLChat(const QString &PNumber);
    void GetGroupInviteLink(const QString &PIDGroup);
    void SetProfileName(const QString &vName);
    void SetStatus(const QString &vStatus);
    void GetMe();
    void GetBatteryStatus();
    void CheckIsConnected();
    void GetAllContacts();
    void GetAllGroups();
    void GetAllChats();
    void getProfilePicThumb(const QString &AProfilePicThumbURL);
    // The chat of the last full chat list, or null.
    TChatClass *GetChat(int Pindex) const;
    QString StatusToStr() const;

    // The dispatcher of every notification of the console and the settings.
    void Int_OnNotificationCenter(TTypeHeader PTypeHeader, const QString &PValue,
                                  TReportObject *PReturnClass);
    void Int_OnErroInterno(const QString &PError, const QString &PInfoAdc);

    QString Version() const { return QString::fromLatin1(kVersion); }
    TLanguageParlo LanguageParlo() const { return FLanguageParlo; }
    void SetLanguageParlo(TLanguageParlo value);
    const QString &MyNumber() const { return FMyNumber; }
    QString OwnNumber() const override { return FMyNumber; }
    int BatteryLevel() const { return FGetBatteryLevel; }

    TParloConfig &Config() { return *m_config; }
    TParloAdjusteNumber &AjustNumber() { return *m_ajustNumber; }
    TParloJS &ParloJS() { return *m_parloJS; }

    // Events, raised only when assigned (OnGetUnReadMessages and OnConnected: ChatChannel).
    std::function<void(const TChatList &Chats)> OnGetChatList;
    std::function<void(TRetornoAllContacts &AllContacts)> OnGetAllContactList;
    std::function<void(TRetornoAllGroups &AllGroups)> OnGetAllGroupList;
    std::function<void(TRetornoAllGroupAdmins &AllGroups)> OnGetAllGroupAdmins;
    std::function<void(TClassAllGroupContacts &Contacts)> OnGetAllGroupContacts;
    std::function<void(QObject *Sender, TResultQRCodeClass &QrCode)> OnGetQrCode;
    std::function<void()> OnGetStatus;
    std::function<void()> OnDisconnected;
    std::function<void()> OnDisconnectedBrute;
    std::function<void()> OnAfterInitialize;
    std::function<void()> OnAfterParloJS;
    std::function<void()> OnGetMyNumber;
    std::function<void()> OnGetBatteryLevel;
    std::function<void(bool Connected)> OnIsConnected;
    std::function<void(const QString &Number, bool IsValid)> OnGetCheckIsValidNumber;
    std::function<void(TReturnCheckNumber &vCheckNumber)> OnNewGetNumber;
    std::function<void(const QString &Base64)> OnGetProfilePicThumb;
    std::function<void(TResponseStatusMessage &Result)> OnGetStatusMessage;
    std::function<void(const QString &Invite)> OnGetInviteGroup;
    std::function<void(TGetMeClass &vMe)> OnGetMe;
    std::function<void()> OnUpdateJS;
    std::function<void(const QString &PError, const QString &PInfoAdc)> OnErroAndWarning;
    // The page script does not report from the page: nothing is answered although connected.
    std::function<void(const QString &Reason)> OnPageScriptSilent;
    // The page script reports again after OnPageScriptSilent.
    std::function<void()> OnPageScriptHeard;
    // Assigning it also switches the console's battery monitoring on or off.
    void SetOnLowBattery(std::function<void()> handler);

private:
    using ConsoleAction = std::function<void(TFrmConsole &console)>;

    void SetAuth(bool Value);
    void LimparQrCodeInterno();
    void ChangeStatus(TStatusType value);
    void RaiseStatus();
    void OnDestroyConsole();
    void ReleaseFailedConsole();
    // The checks of the operations: false (and reported) when the argument is refused. An
    // identifier holding "@" is taken as it is; only a typed number goes through FormatIn.
    bool acceptIdentifier(const QString &number, QString &identifier, const QString &prefix = {});
    bool acceptNotBlank(const QString &value, const QString &info);
    // Hands the work to the console later on this thread, after the random send delay.
    void handBack(bool delayed, ConsoleAction action);
    // The same once every send handed back before has run.
    void handBackAfterSends(ConsoleAction action);
    void handBackAfter(int delay, ConsoleAction action);
    // Runs the work on the console at once.
    void onConsole(const ConsoleAction &action) const;
    bool available(bool evenWhenTerminating = false) const;

    ParloEnvironment &m_environment;
    QTimer *FDestroyTmr;
    TTranslatorParlo m_translator;
    std::unique_ptr<TParloConfig> m_config;
    std::unique_ptr<TParloAdjusteNumber> m_ajustNumber;
    std::unique_ptr<TParloJS> m_parloJS;

    TStatusType Fstatus = Server_Disconnected;
    bool FDestruido = false;
    bool FEncerrando = false;
    int FGetBatteryLevel = -1;
    QString FMyNumber;
    TFormQrCodeType FFormQrCodeType = Ft_Http;
    TLanguageParlo FLanguageParlo = TL_Portugues_BR;
    std::function<void()> m_onLowBattery;
};
