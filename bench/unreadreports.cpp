/*
 * Builds synthetic unread-chat reports as JSON text. For each customer number it assembles a
 * contact, one message with its sender and the key of that message, all sharing one chat
 * identifier, then serializes the collected chats as a bare result and again inside a console
 * line. The ordered JSON type writes members in insertion order, so reordering the initializers
 * changes the text. The same arguments give the same text.
 */
#include "bench/unreadreports.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

const std::string kShop = "5511999990000@c.us";

// What customers write: short menu choices and greetings, now and then a sentence with accents.
const std::array<const char *, 6> kBodies = {
    "oi", "1", "Olá, boa tarde! Quero saber quantos pontos eu tenho 😊", "2", "voltar", "3"};

// The generator numbers its customers' local phones 910000000 + n.
std::string digitsOf(int n)
{
    // The sum needs the long long literal, being too large for 32 bits: n = 20 gives
    // 5511910000020.
    return std::to_string(5511910000000LL + n);
}

Json person(const std::string &id, const std::string &pushname)
{
    return {{"id", id},
            {"pushname", pushname},
            {"formattedName", pushname.empty() ? "+" + id.substr(0, id.find('@')) : pushname},
            {"type", "in"},
            {"verifiedName", ""},
            {"isMe", false},
            {"isMyContact", false},
            {"isPSA", false},
            {"isUser", true},
            {"isWAContact", true},
            {"statusMute", false},
            {"labels", Json::array()},
            {"profilePicThumbObj",
             {{"id", id}, {"eurl", ""}, {"img", ""}, {"imgFull", ""}, {"tag", ""}}}};
}

Json message(const std::string &chatId, const std::string &pushname, const std::string &body,
             long long t)
{
    Json sender = person(chatId, pushname);
    // Added after the shared members, so these flags end the sender and stay out of the contact.
    sender["isBusiness"] = false;
    sender["isEnterprise"] = false;
    return {{"id", "false_" + chatId + "_3EB0C767D097B7C7C030"},
            {"body", body},
            {"type", "chat"},
            {"t", t},
            {"timestamp", t},
            {"notifyName", pushname},
            {"from", chatId},
            {"to", kShop},
            {"self", "in"},
            {"ack", 0},
            {"invis", false},
            {"isNewMsg", true},
            {"star", false},
            {"recvFresh", true},
            {"broadcast", false},
            {"isForwarded", false},
            {"mentionedJidList", Json::array()},
            {"labels", Json::array()},
            {"sender", sender},
            {"content", body},
            {"isGroupMsg", false},
            {"isMMS", false},
            {"isMedia", false},
            {"isNotification", false},
            {"isPSA", false},
            {"chatId", chatId}};
}

Json chat(int n, long long t)
{
    const std::string id = customerChatId(n).toStdString();
    const std::string pushname = "Cliente " + std::to_string(n);
    Json contact = person(id, pushname);
    contact["sectionHeader"] = "";
    // Must match the id that message() builds, since lastReceivedKey points to that message.
    const std::string messageId = "false_" + id + "_3EB0C767D097B7C7C030";
    // Bodies repeat every six customers: 1 and 7 write "1", 6 writes "oi". Json::array keeps the
    // single message in a list.
    return {{"id", id},
            {"name", pushname},
            {"kind", "chat"},
            {"isGroup", false},
            {"t", t},
            {"unreadCount", 1},
            {"pendingMsgs", false},
            {"archive", false},
            {"isReadOnly", false},
            {"isAnnounceGrpRestrict", false},
            {"notSpam", true},
            {"modifyTag", 1},
            {"muteExpiration", 0},
            {"pin", 0},
            {"contact", contact},
            {"presence", {{"id", id}, {"chatstates", Json::array()}}},
            {"messages", Json::array({message(id, pushname, kBodies[n % kBodies.size()], t)})},
            {"lastReceivedKey",
             {{"_serialized", messageId},
              {"fromMe", false},
              {"id", "3EB0C767D097B7C7C030"},
              {"remote", id}}}};
}

} // namespace

QString customerChatId(int n)
{
    return QString::fromStdString(digitsOf(n) + "@c.us");
}

UnreadReport unreadReport(int chats, long long firstT)
{
    Json list = Json::array();
    // Chat 3 gets firstT + 2; a count of zero leaves an empty list.
    for (int n = 1; n <= chats; ++n)
        list.push_back(chat(n, firstT + n - 1));
    const std::string result = Json{{"result", list}}.dump();
    // The result is embedded as a string, so its quotes are escaped and a reader parses twice: the
    // line, then its result.
    const std::string line = Json{{"name", "getUnreadMessages"}, {"result", result}}.dump();
    return {QString::fromStdString(result), QString::fromStdString(line)};
}
