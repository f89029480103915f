#pragma once

#include "report/constants.h"

#include <QString>

#include <functional>

class TChatList;

// What the application sees of the chat channel: the operations the main window, the
// conversation manager and the dialogue use, and the two events they handle. Every operation
// returns at once; answers of the chat service arrive later as events.
class ChatChannel
{
public:
    virtual ~ChatChannel() = default;

    // True exactly when the channel is paired and ready. When it is not and PRaise is true, a
    // Failure is thrown instead.
    virtual bool Auth(bool PRaise) = 0;

    virtual TFormQrCodeType FormQrCodeType() const = 0;
    virtual void SetQrCodeStyle(TFormQrCodeType value) = 0;
    // Starts the channel and its pairing display; with PViewForm the browser window is shown.
    virtual void FormQrCodeStart(bool PViewForm) = 0;
    virtual bool FormQrCodeShowing() const = 0;
    // Shows the browser window whatever the value; throws Failure when there is none.
    virtual void SetFormQrCodeShowing(bool value) = 0;

    // Sends a text to a chat (a phone number or chat identifier). Refusals are not errors; a
    // number with too few digits throws Failure.
    virtual void Send(const QString &PNumberPhone, const QString &PMessage,
                      const QString &PEtapa = {}) = 0;
    // Marks the chat as seen.
    virtual void ReadMessages(const QString &vID) = 0;
    // Marks the chat's messages up to the time `t` (the service's seconds) as seen, none after
    // it, once what was sent to the chat before has been delivered; a text that did not go out
    // leaves them unread.
    virtual void ReadMessagesUpTo(const QString &vID, double t) = 0;
    // The account's own number as the chat service reports it once paired; empty before.
    virtual QString OwnNumber() const { return {}; }
    // Closes the channel; with PWarning the user is asked first and "No" throws SilentAbort.
    virtual void ShutDown(bool PWarning) = 0;

    // Every report of unread chats that is not empty; the list belongs to the channel and is
    // gone when the handler returns.
    std::function<void(const TChatList &Chats)> OnGetUnReadMessages;
    // The web client became paired; not again while it stays paired.
    std::function<void()> OnConnected;
    // The web client's page was loaded anew and the page script placed in it: texts and read
    // marks handed to the page before may have gone with the old one.
    std::function<void()> OnPageReloaded;
};
