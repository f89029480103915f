#pragma once

#include <QString>

#include <array>
#include <functional>

// Kinds of the page's reports and of the console's own notifications. The ordinals are fixed:
// the page names a kind by its member name without the "Th_" prefix.
enum TTypeHeader : int {
    Th_None,
    Th_GetAllContacts,
    Th_GetAllChats,
    Th_GetUnreadMessages,
    Th_GetAllGroupContacts,
    Th_GetBatteryLevel,
    Th_GetQrCodeForm,
    Th_GetQrCodeWEB,
    Th_GetMyNumber,
    Th_OnChangeConnect,
    Th_GetReserv1,
    Th_GetReserv2,
    Th_GetReserv3,
    Th_GetReserv4,
    Th_GetReserv5,
    Th_GetReserv6,
    Th_GetReserv7,
    Th_GetCheckIsValidNumber,
    Th_GetCheckIsConnected,
    Th_GetProfilePicThumb,
    Th_getAllGroups,
    Th_getAllGroupAdmins,
    Th_Disconnected,
    Th_Disconnecting,
    Th_Connected,
    Th_ConnectedDown,
    Th_Connecting,
    Th_ConnectingFt_Desktop,
    Th_ConnectingFt_HTTP,
    Th_ConnectingNoPhone,
    Th_Destroy,
    Th_Destroying,
    Th_NewSyncContact,
    Th_Initializing,
    Th_Initialized,
    Th_Abort,
    Th_ForceDisconnect,
    Th_AlterConfig,
    Th_GetStatusMessage,
    Th_GetGroupInviteLink,
    Th_GetMe,
    Th_NewCheckIsValidNumber,
};
inline constexpr int kTypeHeaderCount = Th_NewCheckIsValidNumber + 1;

// The member's name as declared, "Th_GetUnreadMessages" for example.
QString TypeHeaderName(TTypeHeader kind);

// The kind a report names: exact match without regard to case first, then the first member
// (in ordinal order) whose whole name contains the given name.
TTypeHeader StrToTypeHeader(const QString &name);

// The chat component's connection status, in ordinal order.
enum TStatusType : int {
    Parlo_Initialized,
    Parlo_Initializing,
    Parlo_Destroying,
    Parlo_Destroy,
    Server_Disconnected,
    Server_Disconnecting,
    Server_Connected,
    Server_ConnectedDown,
    Server_Connecting,
    Server_ConnectingNoPhone,
    Server_ConnectingReaderCode,
    Server_TimeOut,
};
inline constexpr int kStatusTypeCount = Server_TimeOut + 1;

// "Server_Connected" for example; the status texts are keyed by "Text_Status" + this name.
QString StatusTypeName(TStatusType status);

// Where the pairing code is shown.
enum TFormQrCodeType { Ft_Desktop, Ft_Http, Ft_None };

// File kinds sent as pictures; their names decide the data-URI prefix of a file.
enum TSendFile_Image { Tsf_Jpg, Tsf_Jpeg, Tsf_Tif, Tsf_Ico, Tsf_Bmp, Tsf_Png, Tsf_Raw };
inline constexpr std::array<const char *, 7> kSendFileImageNames = {
    "Tsf_Jpg", "Tsf_Jpeg", "Tsf_Tif", "Tsf_Ico", "Tsf_Bmp", "Tsf_Png", "Tsf_Raw"};

// Every record handed along with a notification derives from this, so that the receiver can
// ask for the kind it expects.
class TReportObject
{
public:
    virtual ~TReportObject() = default;
};

// The hand-back through which the console and the settings report to the component.
using TNotificationCenter = std::function<void(TTypeHeader PTypeHeader, const QString &PValue,
                                               TReportObject *PReturnClass)>;
