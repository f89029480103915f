#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The page commands: short scripts run in the chat service's web client. Each template holds
// placeholders "<#NAME#>" that are replaced by the request's prepared values; the sequence
// backslash-n inside a template is the two characters backslash and n, which the page reads as
// a line break. The templates are sent exactly as written here.

inline constexpr QLatin1String FrmConsole_JS_VAR_SendMsg{
    R"js(Store.WapQuery.sendChatstateComposing("<#MSG_PHONE#>");window.WAPI.sendMessageToID("<#MSG_PHONE#>","<#MSG_CORPO#>"))js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_SendBase64{
    R"js(Store.WapQuery.sendChatstateComposing("<#MSG_PHONE#>");window.WAPI.sendImage("<#MSG_BASE64#>","<#MSG_PHONE#>", "<#MSG_NOMEARQUIVO#>", "<#MSG_CORPO#>"))js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_SendContact{
    R"js(Store.WapQuery.sendChatstateComposing("<#MSG_PHONE#>");window.WAPI.sendVCard("<#MSG_PHONE_DEST#>","BEGIN:VCARD\nVERSION:3.0\nN:;0;;;\nFN:<#MSG_NAMECONTACT#>\nTEL;type=CELL;waid=<#MSG_PHONE#>:<#MSG_PHONE#>\nEND:VCARD");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_SendLinkPreview{
    R"js(Store.WapQuery.sendChatstateComposing("<#MSG_PHONE#>");window.WAPI.sendLinkWithAutoPreview("<#MSG_PHONE#>", "<#MSG_LINK#>", "<#MSG_CORPO#>"))js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_SendLocation{
    R"js(Store.WapQuery.sendChatstateComposing("<#MSG_PHONE#>");window.WAPI.sendLocation("<#MSG_PHONE#>", "<#MSG_LAT#>", "<#MSG_LNG#>", "<#MSG_CORPO#>"))js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_ReadMessages{
    R"js(window.WAPI.sendSeen("<#MSG_PHONE#>"))js"};
// The chat's messages up to a time (the service's seconds) are read, none after it.
inline constexpr QLatin1String FrmConsole_JS_VAR_ReadMessagesUpTo{
    R"js(window.WAPI.sendSeen("<#MSG_PHONE#>", <#MSG_T#>))js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_DeleteMessages{
    R"js(window.WAPI.deleteConversation("<#MSG_PHONE#>"))js"};
inline constexpr QLatin1String FrmConsole_JS_GetUnreadMessages{
    R"js(window.WAPI.getUnreadMessages(includeMe="True", includeNotifications="True", use_unread_count="True");)js"};
inline constexpr QLatin1String FrmConsole_JS_GetAllChats{R"js(window.WAPI.getAllChats();)js"};
inline constexpr QLatin1String FrmConsole_JS_GetAllContacts{R"js(window.WAPI.getAllContacts();)js"};
inline constexpr QLatin1String FrmConsole_JS_GetAllGroups{R"js(window.WAPI.getAllGroups();)js"};
inline constexpr QLatin1String FrmConsole_JS_GetMyNumber{R"js(getMyNumber();)js"};
inline constexpr QLatin1String FrmConsole_JS_GetBatteryLevel{
    R"js(window.WAPI.getBatteryLevel();)js"};
inline constexpr QLatin1String FrmConsole_JS_IsLoggedIn{R"js(WAPI.isLoggedIn();)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_IsConnected{R"js(window.WAPI.isConnected();)js"};
inline constexpr QLatin1String FrmConsole_JS_checkDelivered{R"js(window.WAPI.getDelivered();)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_CheckIsValidNumber{
    R"js(window.WAPI.isValidNumber("<#MSG_PHONE#>").then(result => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(result))).catch(error => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(error)));)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_checkNumberStatus{
    R"js(window.WAPI.checkNumberStatus("<#PHONE#>");)js"};
// The profile picture request.
inline constexpr QLatin1String FrmConsole_JS_VAR_GetProfilePicThumbURL{
    R"js(window.WAPI.teste("<#PROFILE_PICTHUMB_URL#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_getMe{R"js(window.WAPI.getMe();)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_getStatus{
    R"js(window.WAPI.getStatus("<#PHONE#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_ClearChat{
    R"js(window.WAPI.clearChat("<#PHONE#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_setProfileName{
    R"js(window.WAPI.setMyName("<#NEW_NAME#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_setMyStatus{
    R"js(window.WAPI.setMyStatus("<#NEW_STATUS#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_Logout{
    R"js(localStorage.clear(); location.reload();)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_CreateGroup{
    R"js(window.WAPI.createGroup("<#GROUP_NAME#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_groupAddParticipant{
    R"js(window.WAPI.addParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>"); }, 3000);)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_groupRemoveParticipant{
    R"js(window.WAPI.removeParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>"); }, 3000);)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_groupPromoteParticipant{
    R"js(window.WAPI.promoteParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupAdmins("<#GROUP_ID#>"); }, 3000);)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_groupDemoteParticipant{
    R"js(window.WAPI.demoteParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupAdmins("<#GROUP_ID#>"); }, 3000);)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_groupLeave{
    R"js(window.WAPI.leaveGroup("<#GROUP_ID#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_groupDelete{
    R"js(window.WAPI.deleteConversation("<#GROUP_ID#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_groupJoinViaLink{
    R"js(window.WAPI.joinGroupViaLink("<#GROUP_LINK#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)js"};
inline constexpr QLatin1String FrmConsole_JS_GetGroupAdmins{
    R"js(window.WAPI.getGroupAdmins("<#GROUP_ID#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_listGroupContacts{
    R"js(window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_getGroupInviteLink{
    R"js(window.WAPI.getGroupInviteLink("<#GROUP_ID#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_removeGroupInviteLink{
    R"js(window.WAPI.revokeGroupInviteLink("<#GROUP_ID#>");)js"};
inline constexpr QLatin1String FrmConsole_JS_VAR_StartMonitor{
    R"js(startMonitor(intervalSeconds=<#TEMPO#>))js"};
inline constexpr QLatin1String FrmConsole_JS_StopMonitor{R"js(stopMonitor();)js"};
inline constexpr QLatin1String FrmConsole_JS_WEBmonitorQRCode{
    R"js(var AQrCode = document.getElementsByTagName("canvas")[0].toDataURL("image/png");console.log(JSON.stringify({"name":"getQrCodeWEB","result":{AQrCode}}));)js"};
inline constexpr QLatin1String FrmConsole_JS_monitorQRCode{
    R"js(var AQrCode = document.getElementsByTagName("canvas")[0].toDataURL("image/png");console.log(JSON.stringify({"name":"getQrCode","result":{AQrCode}}));)js"};

// Replaces every occurrence of the placeholder `name` in `script` by `value`, letters compared
// without regard to case. A name given without its markers ("#MSG_PHONE#") gets them.
QString FrmConsole_JS_AlterVar(const QString &script, QString name, const QString &value);

// A chat text made ready to stand inside a page command's double-quoted string: CR LF becomes
// the two characters backslash and n, other CRs and LFs go, backslashes not starting "\n" are
// doubled, double quotes escaped, control characters and blanks trimmed from both ends. The
// line and paragraph separators U+2028/U+2029 are written as escapes, so that no engine can
// read them as the end of the line. "\n" in the text reaches the chat as a line break.
QString CaractersWeb(const QString &text);
// The text as the chat receives it when sent: what the page reads from CaractersWeb's string.
QString TextAsDelivered(const QString &text);

namespace PageCommands {

// Any other value made ready for a double-quoted string: trimmed, backslashes doubled, double
// quotes escaped, and line terminators written as escapes so that they cannot end the string.
QString PrepareValue(const QString &value);
// Base64 text as one unbroken line.
QString JoinBase64Lines(const QString &base64);
// The last component of a path, with either kind of separator.
QString FileNameWithoutFolder(const QString &fileName);

// How the console runs a command: at once on the calling thread, later on the user-interface
// thread, or at once without the connection checks (the monitor's start).
enum class TRunMode { Direct, Deferred, DirectUnchecked };

// The console operations that send page commands.
enum class TOperation {
    Send,
    SendBase64,
    SendContact,
    SendLinkPreview,
    SendLocation,
    ReadMessages,
    ReadMessagesUpTo,
    DeleteMessages,
    ReadMessagesAndDelete,
    GetUnreadMessages,
    GetAllChats,
    GetAllContacts,
    GetAllGroups,
    GetMyNumber,
    GetBatteryLevel,
    ISLoggedin,
    CheckIsConnected,
    CheckDelivered,
    CheckIsValidNumber,
    NewCheckIsValidNumber,
    GetProfilePicThumbURL,
    fGetMe,
    getStatus,
    CleanChat,
    setNewName,
    setNewStatus,
    Logout,
    CreateGroup,
    GroupAddParticipant,
    GroupRemoveParticipant,
    GroupPromoteParticipant,
    GroupDemoteParticipant,
    GroupLeave,
    GroupDelete,
    GroupJoinViaLink,
    listGroupAdmins,
    listGroupContacts,
    getGroupInviteLink,
    revokeGroupInviteLink,
    StartMonitor,
    StopMonitor,
    QRCodeWeb_Start,
    QRCodeForm_Start,
};

TRunMode RunMode(TOperation operation);

// The finished command text of each operation, ready to run.
QString Send(const QString &vNum, const QString &vText);
QString SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                   const QString &vText);
QString SendContact(const QString &vNumDest, const QString &vNum, const QString &vNameContact);
QString SendLinkPreview(const QString &vNum, const QString &vLinkPreview, const QString &vText);
QString SendLocation(const QString &vNum, const QString &vLat, const QString &vLng,
                     const QString &vText);
QString ReadMessages(const QString &vID);
// Empty when the time is no finite number (nothing to run).
QString ReadMessagesUpTo(const QString &vID, double t);
QString DeleteMessages(const QString &vID);
// The two commands, read then delete, for the same identifier.
QStringList ReadMessagesAndDelete(const QString &vID);
QString GetUnreadMessages();
QString GetAllChats();
QString GetAllContacts();
QString GetAllGroups();
QString GetMyNumber();
QString GetBatteryLevel();
QString ISLoggedin();
QString CheckIsConnected();
QString CheckDelivered();
QString CheckIsValidNumber(const QString &vNumber);
QString NewCheckIsValidNumber(const QString &vNumber);
QString GetProfilePicThumbURL(const QString &AProfilePicThumbURL);
QString fGetMe();
QString getStatus(const QString &vTelefone);
QString CleanChat(const QString &vTelefone);
QString setNewName(const QString &newName);
QString setNewStatus(const QString &newStatus);
QString Logout();
QString CreateGroup(const QString &vGroupName, const QString &PParticipantNumber);
QString GroupAddParticipant(const QString &vIDGroup, const QString &vNumber);
QString GroupRemoveParticipant(const QString &vIDGroup, const QString &vNumber);
QString GroupPromoteParticipant(const QString &vIDGroup, const QString &vNumber);
QString GroupDemoteParticipant(const QString &vIDGroup, const QString &vNumber);
QString GroupLeave(const QString &vIDGroup);
QString GroupDelete(const QString &vIDGroup);
QString GroupJoinViaLink(const QString &vLinkGroup);
QString listGroupAdmins(const QString &vIDGroup);
QString listGroupContacts(const QString &vIDGroup);
QString getGroupInviteLink(const QString &vIDGroup);
QString revokeGroupInviteLink(const QString &vIDGroup);
QString StartMonitor(int Seconds);
QString StopMonitor();
QString QRCodeWeb_Start();
QString QRCodeForm_Start();

} // namespace PageCommands
