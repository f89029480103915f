/*
 * Turns report kinds and connection statuses into their names and parses a name back into a kind.
 * Both name tables are indexed by enum ordinal, so their order must follow the enum declarations.
 * Parsing searches lower-case copies of the kind names, which are built at the first lookup and
 * shared by later ones.
 */
#include "report/constants.h"

namespace {

// A surplus name fails to compile, but a missing one leaves a null pointer at the end and swapped
// names go unnoticed, so a new kind needs its name at the matching position.
constexpr std::array<const char *, kTypeHeaderCount> kTypeHeaderNames = {
    "Th_None",
    "Th_GetAllContacts",
    "Th_GetAllChats",
    "Th_GetUnreadMessages",
    "Th_GetAllGroupContacts",
    "Th_GetBatteryLevel",
    "Th_GetQrCodeForm",
    "Th_GetQrCodeWEB",
    "Th_GetMyNumber",
    "Th_OnChangeConnect",
    "Th_GetReserv1",
    "Th_GetReserv2",
    "Th_GetReserv3",
    "Th_GetReserv4",
    "Th_GetReserv5",
    "Th_GetReserv6",
    "Th_GetReserv7",
    "Th_GetCheckIsValidNumber",
    "Th_GetCheckIsConnected",
    "Th_GetProfilePicThumb",
    "Th_getAllGroups",
    "Th_getAllGroupAdmins",
    "Th_Disconnected",
    "Th_Disconnecting",
    "Th_Connected",
    "Th_ConnectedDown",
    "Th_Connecting",
    "Th_ConnectingFt_Desktop",
    "Th_ConnectingFt_HTTP",
    "Th_ConnectingNoPhone",
    "Th_Destroy",
    "Th_Destroying",
    "Th_NewSyncContact",
    "Th_Initializing",
    "Th_Initialized",
    "Th_Abort",
    "Th_ForceDisconnect",
    "Th_AlterConfig",
    "Th_GetStatusMessage",
    "Th_GetGroupInviteLink",
    "Th_GetMe",
    "Th_NewCheckIsValidNumber",
};

constexpr std::array<const char *, kStatusTypeCount> kStatusTypeNames = {
    "Parlo_Initialized",
    "Parlo_Initializing",
    "Parlo_Destroying",
    "Parlo_Destroy",
    "Server_Disconnected",
    "Server_Disconnecting",
    "Server_Connected",
    "Server_ConnectedDown",
    "Server_Connecting",
    "Server_ConnectingNoPhone",
    "Server_ConnectingReaderCode",
    "Server_TimeOut",
};

// Lower-case member names, with and without their "th_" prefix, built once.
struct LowerTypeHeaderNames
{
    std::array<QString, kTypeHeaderCount> whole;
    std::array<QString, kTypeHeaderCount> withoutPrefix;

    LowerTypeHeaderNames()
    {
        for (int i = 0; i < kTypeHeaderCount; ++i) {
            whole[i] = QString::fromLatin1(kTypeHeaderNames[i]).toLower();
            withoutPrefix[i] = whole[i].mid(3);
        }
    }
};

const LowerTypeHeaderNames &lowerTypeHeaderNames()
{
    static const LowerTypeHeaderNames names;
    return names;
}

} // namespace

QString TypeHeaderName(TTypeHeader kind)
{
    // at() throws std::out_of_range for a number cast from outside the enum.
    return QString::fromLatin1(kTypeHeaderNames.at(kind));
}

TTypeHeader StrToTypeHeader(const QString &name)
{
    const QString wanted = name.trimmed().toLower();
    if (wanted.isEmpty())
        return Th_None;
    const auto &names = lowerTypeHeaderNames();
    // Exact names must be tried first: "connected" is also part of "th_getcheckisconnected" (18),
    // which the looser loop below would meet before Th_Connected (24).
    for (int i = 1; i < kTypeHeaderCount; ++i) {
        if (names.withoutPrefix[i] == wanted)
            return static_cast<TTypeHeader>(i);
    }
    // Names with their prefix and fragments are found here; "getreserv" gives Th_GetReserv1, the
    // lowest ordinal containing it.
    for (int i = 0; i < kTypeHeaderCount; ++i) {
        if (names.whole[i].contains(wanted))
            return static_cast<TTypeHeader>(i);
    }
    return Th_None;
}

QString StatusTypeName(TStatusType status)
{
    return QString::fromLatin1(kStatusTypeNames.at(status));
}
