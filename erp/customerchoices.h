#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class TBotDAO;

// What customers chose and asked for through the chat, kept in the program's own tables of the
// ERP with the message that said it: whether she wants offers (every explicit choice a row of
// its own, the newest in force for the whole ERP, mirrored in tbl_listanegra), and the requests
// the shop must answer (a corrected name, her data deleted, a partner's lead). Each is known by
// its chat and message: written again (the same message handled after a reload or a restart) it
// changes nothing and answers what the first did. The bot never deletes anything of the ERP's:
// the shop decides what a request calls for.
class CustomerChoices
{
public:
    // The message that made a choice or a request.
    struct Proof
    {
        QString chat;
        QString message;
        // What the customer was shown and answered (an opt-in), or what she wrote.
        QString text;
    };

    enum class RequestKind { NameCorrection, Deletion, PartnerLead };

    struct Request
    {
        int protocol = 0;
        RequestKind kind = RequestKind::PartnerLead;
        QString line;
        int cliente = 0;
        QString text;
        QDateTime when;
        QDate deadline;
    };

    static inline const QString kOffersTable = QStringLiteral("tbl_consentimento");
    static inline const QString kRequestsTable = QStringLiteral("tbl_solicitacao");
    // What one request's text holds.
    static constexpr int kRequestTextLength = 255;
    // The days the shop has to answer a request.
    static constexpr int kDeadlineDays = 15;

    CustomerChoices(TBotDAO &dao, int empresa);

    // The line's choice in force; none when she never chose.
    std::optional<bool> offers(const QString &line);
    // Records an explicit choice; the newest decides, and the block list follows it.
    void recordOffers(const QString &line, bool wanted, const Proof &proof);

    // Records the request, or updates the line's open one of that kind (one open lead, one open
    // correction, one open deletion per line); the protocol and deadline of the first stay.
    Request recordRequest(RequestKind kind, const QString &line, int cliente, const QString &text,
                          const Proof &proof);
    // This shop's requests not yet marked done, oldest first.
    std::vector<Request> openRequests();
    // The shop has answered the request; true when it was open.
    bool markDone(int protocol);

    // The day the ERP's row of the customer was made, when its table tells.
    std::optional<QDate> customerSince(int cliente);

private:
    bool hasTable(const QString &table);

    TBotDAO &m_dao;
    int m_empresa;
};
