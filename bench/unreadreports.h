#pragma once

#include <QString>

// Unread-chat reports as the page script writes them: every member of every chat, contact,
// message and sender in the page script's order, one incoming message per chat.
struct UnreadReport
{
    // The report's result text, {"result":[chat, …]}: what is read into a chat list.
    QString result;
    // The whole console line, {"name":"getUnreadMessages","result":"…"}.
    QString consoleLine;
};

// A report of `chats` person chats, each from its own customer; `firstT` is the first message's
// time in seconds, the others follow one second apart.
UnreadReport unreadReport(int chats, long long firstT = 1718000000);

// The chat identifier of customer n of erp/generate-customers.sh (1, 2, …): phone 91000-0001 of
// area 11 is 5511910000001@c.us.
QString customerChatId(int n);
