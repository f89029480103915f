#pragma once

#include "chat/chatchannel.h"

#include <QStringList>

#include <vector>

// A chat channel that delivers nothing: it records what the application sends and marks read,
// in order, so that tests can compare every text.
class SubstituteChannel : public ChatChannel
{
public:
    struct Sent
    {
        QString to;
        QString text;
        QString etapa;
    };

    bool Auth(bool PRaise) override;
    TFormQrCodeType FormQrCodeType() const override { return m_type; }
    void SetQrCodeStyle(TFormQrCodeType value) override { m_type = value; }
    void FormQrCodeStart(bool PViewForm) override;
    bool FormQrCodeShowing() const override { return m_showing; }
    void SetFormQrCodeShowing(bool value) override;
    void Send(const QString &PNumberPhone, const QString &PMessage,
              const QString &PEtapa = {}) override;
    void ReadMessages(const QString &vID) override;
    void ReadMessagesUpTo(const QString &vID, double t) override;
    void ShutDown(bool PWarning) override;

    // The texts sent to one chat, in order.
    QStringList textsTo(const QString &chatId) const;

    bool authenticated = true;
    int starts = 0;
    int shutDowns = 0;
    struct ReadMark
    {
        QString id;
        double upTo; // the newest time marked read; 0 for the whole chat
    };

    std::vector<Sent> sent;
    // Every chat marked read, in order, whichever way.
    QStringList readMarks;
    std::vector<ReadMark> readMarksUpTo;

private:
    TFormQrCodeType m_type = Ft_Http;
    bool m_showing = false;
};
