#pragma once

#include "report/chatrecords.h"

#include <QString>

#include <memory>
#include <vector>

// Builds unread-chat reports as the page script writes them, for tests that feed the
// conversation core and the dialogue.
struct IncomingMessage
{
    QString from; // phone digits, or a whole identifier such as "…@lid"
    QString pushname;
    QString body;
    double t = 0;
    bool isMe = false;
    // The phone identifier the page reports for a hidden identifier; empty when unknown.
    QString phoneNumber = {};
    // The service's acknowledgement of a text the shop sent: 0 while it waits to be taken.
    double ack = 1;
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

// A one-message chat under a hidden identifier ("…@lid"), with the phone identifier the page
// reports for it or none.
ReportedChat hiddenChat(const QString &id, const QString &phoneNumber, const QString &pushname,
                        const QString &body, double t);

// The report read into its records by the reading rule (no pause, no log).
std::unique_ptr<TChatList> chatListFromJson(const QString &json);
std::unique_ptr<TChatList> unreadReport(const std::vector<ReportedChat> &chats);
