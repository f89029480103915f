#pragma once

#include "chat/chatrecords.h"

#include <QString>

#include <memory>
#include <vector>

// Builds unread-chat reports as the page script writes them, for tests that feed the
// conversation core and the dialogue.
struct IncomingMessage
{
    QString from; // phone digits
    QString pushname;
    QString body;
    double t = 0;
    bool isMe = false;
};

struct ReportedChat
{
    QString id; // "digits@c.us" or "…@g.us"
    std::vector<IncomingMessage> messages;
    bool isGroup = false;
};

// The inner JSON text of one report: {"result":[chat, …]}.
QString unreadReportJson(const std::vector<ReportedChat> &chats);

// A one-message chat of a person.
ReportedChat personChat(const QString &phone, const QString &pushname, const QString &body,
                        double t);

// The report read into its records by the reading rule (no pause, no log).
std::unique_ptr<TChatList> chatListFromJson(const QString &json);
std::unique_ptr<TChatList> unreadReport(const std::vector<ReportedChat> &chats);
