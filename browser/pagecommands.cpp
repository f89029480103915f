#include "browser/pagecommands.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

const QChar kBackslash = QLatin1Char('\\');

bool isTrimmed(QChar c)
{
    // Compares the code only, so spaces beyond ASCII, such as U+00A0, are kept, unlike with
    // QString::trimmed().
    return c.unicode() <= 32;
}

// Drops characters with codes 0 to 32 from both ends.
QString trimControlCharacters(const QString &text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    // Text made up only of such characters moves first up to end, which stops the second loop at
    // once and gives an empty string. With "\t hi \n", first stops at 2 and end at 4, leaving
    // "hi".
    while (first < end && isTrimmed(text.at(first)))
        ++first;
    while (end > first && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(first, end - first);
}

// "\n" stays a line break for the page; every other backslash stands for itself.
QString doubleBackslashesNotBeforeN(const QString &text)
{
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        result.append(c);
        // A backslash at the very end has no next character and is therefore doubled; left single,
        // it would escape the quote that closes the literal.
        const bool startsLineBreak = i + 1 < text.size() && text.at(i + 1) == QLatin1Char('n');
        if (c == kBackslash && !startsLineBreak)
            result.append(kBackslash);
    }
    return result;
}

QString escapeDoubleQuotes(QString text)
{
    // Adds backslashes of its own, so it must run after any step that doubles backslashes.
    return text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
}

// The characters that end a line inside a JavaScript string literal, as escapes that keep
// them in the value. Engines before 2019 also end the line at U+2028 and U+2029.
QString escapeLineTerminators(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r':
            result.append(QStringLiteral("\\r"));
            break;
        case u'\n':
            result.append(QStringLiteral("\\n"));
            break;
        case 0x2028:
            result.append(QStringLiteral("\\u2028"));
            break;
        case 0x2029:
            result.append(QStringLiteral("\\u2029"));
            break;
        default:
            result.append(c);
        }
    }
    return result;
}

using Substitution = std::pair<const char *, QString>;

// The template with its placeholders replaced in one pass over the template: a value is never
// searched again, so a value holding a placeholder's name stays as it is.
QString fill(QLatin1String commandTemplate, std::initializer_list<Substitution> substitutions)
{
    const QString text = commandTemplate;
    QString command;
    qsizetype done = 0;
    for (qsizetype start = text.indexOf(QLatin1String("<#")); start >= 0;
         start = text.indexOf(QLatin1String("<#"), done)) {
        // The search starts behind "<#" so that the same '#' cannot serve as the closing mark too.
        // An opening without a closing mark ends the loop, and the rest of the template is copied
        // unchanged.
        const qsizetype end = text.indexOf(QLatin1String("#>"), start + 2);
        if (end < 0)
            break;
        // The name keeps both '#' signs but not the angle brackets: for "<#PHONE#>" at 0, end is 7
        // and mid(1, 7) gives "#PHONE#". Callers must write their names in that form.
        const QStringView name = QStringView(text).mid(start + 1, end - start);
        const auto found = std::find_if(
            substitutions.begin(), substitutions.end(), [name](const Substitution &substitution) {
                return name.compare(QLatin1String(substitution.first), Qt::CaseInsensitive) == 0;
            });
        command += QStringView(text).mid(done, start - done);
        // A placeholder that no substitution names goes into the command with its marks, so a
        // misspelled name raises no error here and shows only in the finished script.
        if (found != substitutions.end())
            command += found->second;
        else
            command += QStringView(text).mid(start, end + 2 - start);
        done = end + 2;
    }
    command += QStringView(text).mid(done);
    return command;
}

// A vCard field is one line: a line break in a name would start fields of its own.
QString vCardField(QString text)
{
    // Spaces are put in before PrepareValue runs. PrepareValue alone would write a line break as
    // an escape, which the page's engine turns back into a real break inside the vCard.
    // "Ana\r\nTEL" becomes "Ana  TEL", with one space for each character replaced.
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2028) ||
            c == QChar(0x2029) || c == QChar(0x85) || c == QLatin1Char('\v') ||
            c == QLatin1Char('\f'))
            c = QLatin1Char(' ');
    }
    return PageCommands::PrepareValue(text);
}

QString withOneValue(QLatin1String commandTemplate, const char *name, const QString &value)
{
    return fill(commandTemplate, {{name, PageCommands::PrepareValue(value)}});
}

QString groupWithParticipant(QLatin1String commandTemplate, const QString &vIDGroup,
                             const QString &vNumber)
{
    return fill(commandTemplate, {{"#GROUP_ID#", PageCommands::PrepareValue(vIDGroup)},
                                  {"#PARTICIPANT_NUMBER#", PageCommands::PrepareValue(vNumber)}});
}

} // namespace

// Replaces every occurrence of the name, ignoring case, and adds an angle bracket only where the
// name has none of that kind. The value goes in unescaped, so the caller has to prepare it. With
// several calls in a row, a later call also searches the values placed by earlier ones; fill
// avoids that.
QString FrmConsole_JS_AlterVar(const QString &script, QString name, const QString &value)
{
    if (!name.contains(QLatin1Char('<')))
        name.prepend(QLatin1Char('<'));
    if (!name.contains(QLatin1Char('>')))
        name.append(QLatin1Char('>'));
    QString result = script;
    return result.replace(name, value, Qt::CaseInsensitive);
}

// Prepares a message body. Only CR LF pairs and a typed \n end up as line breaks; a lone CR or LF
// is dropped. The steps depend on their order, as several add backslashes that a later doubling
// would spoil.
QString CaractersWeb(const QString &text)
{
    QString result = text;
    // Each pair becomes the two characters \n, which the doubling step below leaves alone. This
    // has to precede the removal of CR, or the pairs could no longer be told from a lone LF.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    result.remove(QLatin1Char('\r'));
    result = doubleBackslashesNotBeforeN(result);
    result = escapeDoubleQuotes(result);
    result.remove(QLatin1Char('\n'));
    // Line breaks made from CR LF at either end are ordinary characters by now and survive the
    // trimming; real spaces and tabs there do not.
    result = trimControlCharacters(result);
    // CR and LF are already gone, so only U+2028 and U+2029 are left for this call to escape.
    return escapeLineTerminators(result);
}

QString TextAsDelivered(const QString &text)
{
    // The escapes CaractersWeb writes, read as a JavaScript string literal reads them.
    const QString literal = CaractersWeb(text);
    QString delivered;
    delivered.reserve(literal.size());
    for (qsizetype i = 0; i < literal.size(); ++i) {
        const QChar c = literal.at(i);
        if (c != kBackslash || i + 1 == literal.size()) {
            delivered.append(c);
            continue;
        }
        const QChar escaped = literal.at(++i);
        if (escaped == QLatin1Char('n')) {
            delivered.append(QLatin1Char('\n'));
        } else if (escaped == QLatin1Char('r')) {
            delivered.append(QLatin1Char('\r'));
        } else if (escaped == QLatin1Char('u') && i + 4 < literal.size()) {
            delivered.append(QChar(literal.mid(i + 1, 4).toUShort(nullptr, 16)));
            i += 4;
        } else {
            delivered.append(escaped);
        }
    }
    return delivered;
}

namespace PageCommands {

// Escapes a value so that the page reads back the same text, apart from the trimmed ends.
// Backslashes are doubled first: done after the quotes, the escape \" would become \\" and end the
// literal early. Line terminators come last for the same reason. Single quotes pass unchanged, so
// the result suits a double-quoted literal only.
QString PrepareValue(const QString &value)
{
    QString result = trimControlCharacters(value);
    result.replace(kBackslash, QStringLiteral("\\\\"));
    return escapeLineTerminators(escapeDoubleQuotes(result));
}

QString JoinBase64Lines(const QString &base64)
{
    QString result = base64;
    result.remove(QLatin1Char('\r'));
    return result.remove(QLatin1Char('\n'));
}

QString FileNameWithoutFolder(const QString &fileName)
{
    // lastIndexOf gives -1 when a separator is absent, so the later of the two kinds wins, and a
    // name with neither is returned whole from position 0. "C:\tmp/a.png" gives "a.png"; a path
    // ending in a separator gives an empty name.
    const qsizetype lastSeparator =
        qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(kBackslash));
    return fileName.mid(lastSeparator + 1);
}

TRunMode RunMode(TOperation operation)
{
    switch (operation) {
    case TOperation::ReadMessages:
    case TOperation::ReadMessagesUpTo:
    case TOperation::DeleteMessages:
    case TOperation::ReadMessagesAndDelete:
    case TOperation::GetUnreadMessages:
    case TOperation::GetAllChats:
    case TOperation::GetAllContacts:
    case TOperation::GetAllGroups:
    case TOperation::GetMyNumber:
    case TOperation::GetBatteryLevel:
    case TOperation::ISLoggedin:
    case TOperation::CheckIsConnected:
    case TOperation::CheckDelivered:
    case TOperation::CheckIsValidNumber:
    case TOperation::NewCheckIsValidNumber:
    case TOperation::GetProfilePicThumbURL:
    case TOperation::QRCodeWeb_Start:
    case TOperation::QRCodeForm_Start:
        return TRunMode::Deferred;
    case TOperation::StartMonitor:
        return TRunMode::DirectUnchecked;
    default:
        return TRunMode::Direct;
    }
}

QString Send(const QString &vNum, const QString &vText)
{
    // The number and the text are escaped differently: a typed \n in the text reaches the page as
    // a line break, while in the number it stays a backslash and an n.
    return fill(FrmConsole_JS_VAR_SendMsg,
                {{"#MSG_PHONE#", PrepareValue(vNum)}, {"#MSG_CORPO#", CaractersWeb(vText)}});
}

QString SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                   const QString &vText)
{
    // The folder is cut off before escaping, as the doubled backslashes and \" would otherwise
    // count as separators. The Base64 lines are joined first too, because PrepareValue would keep
    // the inner line breaks as escapes within the data.
    return fill(FrmConsole_JS_VAR_SendBase64,
                {{"#MSG_PHONE#", PrepareValue(vNum)},
                 {"#MSG_NOMEARQUIVO#", PrepareValue(FileNameWithoutFolder(vFileName))},
                 {"#MSG_CORPO#", CaractersWeb(vText)},
                 {"#MSG_BASE64#", PrepareValue(JoinBase64Lines(vBase64))}});
}

QString SendContact(const QString &vNumDest, const QString &vNum, const QString &vNameContact)
{
    // The destination is a plain value, whereas the contact's number and name are treated as vCard
    // fields and so lose their line breaks.
    return fill(FrmConsole_JS_VAR_SendContact, {{"#MSG_PHONE_DEST#", PrepareValue(vNumDest)},
                                                {"#MSG_PHONE#", vCardField(vNum)},
                                                {"#MSG_NAMECONTACT#", vCardField(vNameContact)}});
}

QString SendLinkPreview(const QString &vNum, const QString &vLinkPreview, const QString &vText)
{
    return fill(FrmConsole_JS_VAR_SendLinkPreview, {{"#MSG_PHONE#", PrepareValue(vNum)},
                                                    {"#MSG_LINK#", PrepareValue(vLinkPreview)},
                                                    {"#MSG_CORPO#", CaractersWeb(vText)}});
}

QString SendLocation(const QString &vNum, const QString &vLat, const QString &vLng,
                     const QString &vText)
{
    // Latitude and longitude are passed on as text, with no check or conversion, so a decimal
    // comma stays a comma.
    return fill(FrmConsole_JS_VAR_SendLocation, {{"#MSG_PHONE#", PrepareValue(vNum)},
                                                 {"#MSG_LAT#", PrepareValue(vLat)},
                                                 {"#MSG_LNG#", PrepareValue(vLng)},
                                                 {"#MSG_CORPO#", CaractersWeb(vText)}});
}

QString ReadMessages(const QString &vID)
{
    // The identifier fills the placeholder called #MSG_PHONE#; the name passed here has to match
    // the template, not the parameter.
    return withOneValue(FrmConsole_JS_VAR_ReadMessages, "#MSG_PHONE#", vID);
}

QString ReadMessagesUpTo(const QString &vID, double t)
{
    if (!std::isfinite(t))
        return {};
    // A number written out in full: no exponent, nothing but digits, a sign and a point.
    return fill(FrmConsole_JS_VAR_ReadMessagesUpTo,
                {{"#MSG_PHONE#", PrepareValue(vID)}, {"#MSG_T#", QString::number(t, 'f', 3)}});
}

QString DeleteMessages(const QString &vID)
{
    return withOneValue(FrmConsole_JS_VAR_DeleteMessages, "#MSG_PHONE#", vID);
}

// Returns two separate commands, reading ahead of deleting; a caller has to run both, in list
// order.
QStringList ReadMessagesAndDelete(const QString &vID)
{
    // Each command trims the identifier as it prepares it.
    return {ReadMessages(vID), DeleteMessages(vID)};
}

// Like the other builders without parameters, this returns its constant as it stands, without a
// pass through fill.
QString GetUnreadMessages()
{
    return FrmConsole_JS_GetUnreadMessages;
}

QString GetAllChats()
{
    return FrmConsole_JS_GetAllChats;
}

QString GetAllContacts()
{
    return FrmConsole_JS_GetAllContacts;
}

QString GetAllGroups()
{
    return FrmConsole_JS_GetAllGroups;
}

QString GetMyNumber()
{
    return FrmConsole_JS_GetMyNumber;
}

QString GetBatteryLevel()
{
    return FrmConsole_JS_GetBatteryLevel;
}

QString ISLoggedin()
{
    return FrmConsole_JS_IsLoggedIn;
}

QString CheckIsConnected()
{
    return FrmConsole_JS_VAR_IsConnected;
}

QString CheckDelivered()
{
    return FrmConsole_JS_checkDelivered;
}

QString CheckIsValidNumber(const QString &vNumber)
{
    return withOneValue(FrmConsole_JS_VAR_CheckIsValidNumber, "#MSG_PHONE#", vNumber);
}

QString NewCheckIsValidNumber(const QString &vNumber)
{
    // This template's placeholder is #PHONE#, not the #MSG_PHONE# of CheckIsValidNumber, so the
    // two calls cannot swap names.
    return withOneValue(FrmConsole_JS_VAR_checkNumberStatus, "#PHONE#", vNumber);
}

QString GetProfilePicThumbURL(const QString &AProfilePicThumbURL)
{
    return withOneValue(FrmConsole_JS_VAR_GetProfilePicThumbURL, "#PROFILE_PICTHUMB_URL#",
                        AProfilePicThumbURL);
}

QString fGetMe()
{
    return FrmConsole_JS_VAR_getMe;
}

QString getStatus(const QString &vTelefone)
{
    return withOneValue(FrmConsole_JS_VAR_getStatus, "#PHONE#", vTelefone);
}

QString CleanChat(const QString &vTelefone)
{
    return withOneValue(FrmConsole_JS_VAR_ClearChat, "#PHONE#", vTelefone);
}

QString setNewName(const QString &newName)
{
    return withOneValue(FrmConsole_JS_VAR_setProfileName, "#NEW_NAME#", newName);
}

QString setNewStatus(const QString &newStatus)
{
    return withOneValue(FrmConsole_JS_VAR_setMyStatus, "#NEW_STATUS#", newStatus);
}

QString Logout()
{
    return FrmConsole_JS_VAR_Logout;
}

QString CreateGroup(const QString &vGroupName, const QString &PParticipantNumber)
{
    // The participant is one escaped value: quotes or brackets in it reach the page as characters
    // of a single string, not as a list.
    return fill(FrmConsole_JS_VAR_CreateGroup,
                {{"#GROUP_NAME#", PrepareValue(vGroupName)},
                 {"#PARTICIPANT_NUMBER#", PrepareValue(PParticipantNumber)}});
}

QString GroupAddParticipant(const QString &vIDGroup, const QString &vNumber)
{
    return groupWithParticipant(FrmConsole_JS_VAR_groupAddParticipant, vIDGroup, vNumber);
}

QString GroupRemoveParticipant(const QString &vIDGroup, const QString &vNumber)
{
    return groupWithParticipant(FrmConsole_JS_VAR_groupRemoveParticipant, vIDGroup, vNumber);
}

QString GroupPromoteParticipant(const QString &vIDGroup, const QString &vNumber)
{
    return groupWithParticipant(FrmConsole_JS_VAR_groupPromoteParticipant, vIDGroup, vNumber);
}

QString GroupDemoteParticipant(const QString &vIDGroup, const QString &vNumber)
{
    return groupWithParticipant(FrmConsole_JS_VAR_groupDemoteParticipant, vIDGroup, vNumber);
}

QString GroupLeave(const QString &vIDGroup)
{
    return withOneValue(FrmConsole_JS_VAR_groupLeave, "#GROUP_ID#", vIDGroup);
}

QString GroupDelete(const QString &vIDGroup)
{
    return withOneValue(FrmConsole_JS_VAR_groupDelete, "#GROUP_ID#", vIDGroup);
}

QString GroupJoinViaLink(const QString &vLinkGroup)
{
    // The link is only trimmed and escaped; no invite code is cut out of it here.
    return withOneValue(FrmConsole_JS_VAR_groupJoinViaLink, "#GROUP_LINK#", vLinkGroup);
}

QString listGroupAdmins(const QString &vIDGroup)
{
    return withOneValue(FrmConsole_JS_GetGroupAdmins, "#GROUP_ID#", vIDGroup);
}

QString listGroupContacts(const QString &vIDGroup)
{
    return withOneValue(FrmConsole_JS_VAR_listGroupContacts, "#GROUP_ID#", vIDGroup);
}

QString getGroupInviteLink(const QString &vIDGroup)
{
    return withOneValue(FrmConsole_JS_VAR_getGroupInviteLink, "#GROUP_ID#", vIDGroup);
}

QString revokeGroupInviteLink(const QString &vIDGroup)
{
    return withOneValue(FrmConsole_JS_VAR_removeGroupInviteLink, "#GROUP_ID#", vIDGroup);
}

QString StartMonitor(int Seconds)
{
    // The number needs no escaping, since QString::number yields only digits and perhaps a minus
    // sign, without group separators. No range is enforced, so a sensible interval is up to the
    // caller.
    return fill(FrmConsole_JS_VAR_StartMonitor, {{"#TEMPO#", QString::number(Seconds)}});
}

QString StopMonitor()
{
    return FrmConsole_JS_StopMonitor;
}

QString QRCodeWeb_Start()
{
    return FrmConsole_JS_WEBmonitorQRCode;
}

QString QRCodeForm_Start()
{
    return FrmConsole_JS_monitorQRCode;
}

} // namespace PageCommands
