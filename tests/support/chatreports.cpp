/*
 * Turns small structs of chats and messages into the JSON text of an unread report, and can read
 * such text into a TChatList. Each message goes through messageJson(), which embeds the sender,
 * and unreadReportJson() wraps the results in their chats. A test can take the text alone or,
 * through unreadReport(), the finished list. The functions share no state.
 */
#include "tests/support/chatreports.h"

#include <stdexcept>

namespace {

QString senderId(const IncomingMessage &message)
{
    return message.from.contains(QLatin1Char('@')) ? message.from
                                                   : message.from + QStringLiteral("@c.us");
}

OrderedJson senderJson(const IncomingMessage &message)
{
    const std::string id = senderId(message).toStdString();
    // Any '@' marks the sender as hidden, and the phone then comes from the message, written as an
    // empty string and not as null when unknown. Bare digits give the same text for phone and id.
    const bool hidden = message.from.contains(QLatin1Char('@'));
    return {{"id", id},
            {"phoneNumber", hidden ? message.phoneNumber.toStdString() : id},
            {"name", message.pushname.toStdString()},
            {"shortName", message.pushname.toStdString()},
            {"pushname", message.pushname.toStdString()},
            {"type", "in"},
            {"formattedName", "+" + message.from.toStdString()},
            {"isMe", message.isMe},
            {"isMyContact", false},
            {"isPSA", false},
            {"isUser", true},
            {"isWAContact", true},
            {"labels", OrderedJson::array()},
            {"profilePicThumbObj", nullptr}};
}

OrderedJson messageJson(const ReportedChat &chat, const IncomingMessage &message)
{
    const std::string from = senderId(message).toStdString();
    return {{"id", "false_" + from + "_" + std::to_string(static_cast<long long>(message.t))},
            {"body", message.body.toStdString()},
            {"type", "chat"},
            {"t", message.t},
            {"notifyName", message.pushname.toStdString()},
            {"from", from},
            {"to", "5511999990000@c.us"},
            {"self", "in"},
            {"ack", message.ack},
            {"isNewMsg", true},
            {"star", false},
            {"recvFresh", true},
            {"broadcast", false},
            {"mentionedJidList", OrderedJson::array()},
            {"isForwarded", false},
            {"labels", OrderedJson::array()},
            {"sender", senderJson(message)},
            {"timestamp", message.t},
            {"content", message.body.toStdString()},
            {"isGroupMsg", chat.isGroup},
            {"isMMS", false},
            {"isMedia", false},
            {"isNotification", false},
            {"isPSA", false},
            {"chatId", chat.id.toStdString()},
            {"quotedMsgObj", nullptr},
            {"mediaData", OrderedJson::object()}};
}

} // namespace

QString unreadReportJson(const std::vector<ReportedChat> &chats)
{
    OrderedJson result = OrderedJson::array();
    for (const ReportedChat &chat : chats) {
        OrderedJson messages = OrderedJson::array();
        // Stays 0 for a chat without messages; otherwise it ends as the t of the last message in
        // the list, which need not be the highest.
        double last = 0;
        // The page counts the partner's messages unread, never the shop's.
        std::size_t unread = 0;
        for (const IncomingMessage &message : chat.messages) {
            messages.push_back(messageJson(chat, message));
            last = message.t;
            unread += message.isMe ? 0 : 1;
        }
        result.push_back({{"id", chat.id.toStdString()},
                          {"pendingMsgs", false},
                          {"t", last},
                          {"unreadCount", unread},
                          {"archive", false},
                          {"isReadOnly", false},
                          {"muteExpiration", 0},
                          {"kind", chat.isGroup ? "group" : "chat"},
                          {"isGroup", chat.isGroup},
                          {"contact", {{"id", chat.id.toStdString()}, {"isUser", !chat.isGroup}}},
                          {"groupMetadata", nullptr},
                          {"messages", messages},
                          {"notSpam", true}});
    }
    return QString::fromStdString(OrderedJson{{"result", result}}.dump());
}

ReportedChat personChat(const QString &phone, const QString &pushname, const QString &body,
                        double t)
{
    // The message carries bare digits and the chat id the suffixed form; senderId() adds the same
    // suffix, so both name one partner.
    return {phone + QStringLiteral("@c.us"), {{phone, pushname, body, t, false}}, false};
}

ReportedChat hiddenChat(const QString &id, const QString &phoneNumber, const QString &pushname,
                        const QString &body, double t)
{
    // The id takes the place of the digits, so it has to contain an '@': without one senderJson()
    // would ignore phoneNumber and repeat the id as the phone.
    return {id, {{id, pushname, body, t, false, phoneNumber}}, false};
}

std::unique_ptr<TChatList> chatListFromJson(const QString &json)
{
    auto list = std::make_unique<TChatList>();
    list->readJson(OrderedJson::parse(json.toStdString()));
    return list;
}

std::unique_ptr<TChatList> unreadReport(const std::vector<ReportedChat> &chats)
{
    return chatListFromJson(unreadReportJson(chats));
}
