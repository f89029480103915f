#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

class TBotDAO;

// The staff's money operations on a customer's points at this shop's company, each a row of the
// program's own ledger (tbl_lancamento) written in the same transaction as the change of the
// customer's credit row. The ERP's credit rows hold points, one per real spent; a point is worth
// the company's coefficient in reais. An operation is known by the chat and id of the message
// that confirmed it: confirmed again (a report repeated after a reload or a restart) it changes
// nothing and answers what the first did.
class Ledger
{
public:
    // A referral: the points a customer earned when a friend she brought made her first
    // purchase credited here.
    enum class Kind { Credit, Redeem, Referral };

    // A customer's points at this company, and the company's rules.
    struct Balance
    {
        double points = 0;
        // Reais per point; 0 when the company's row has none.
        double coefficient = 0;
        // The fewest points a customer needs before she may redeem any.
        double minimum = 0;

        // The points' value, whole cents, never rounded up.
        qint64 cents() const;
    };

    struct Operation
    {
        int cliente = 0;
        Kind kind = Kind::Credit;
        // A credit: the purchase; a redemption: the reais used.
        qint64 cents = 0;
        // The staff line that confirmed it (international digits).
        QString staffLine;
        QString chat;
        QString message;
    };

    struct Outcome
    {
        enum class Result {
            Recorded,
            // The message had confirmed this operation before: nothing changed now.
            AlreadyRecorded,
            // A redemption above the balance, or before the minimum: nothing changed.
            Insufficient,
            BelowMinimum,
        };
        Result result = Result::Recorded;
        // The ledger row's number, the receipt staff read.
        int receipt = 0;
        // The points the operation added or took.
        double points = 0;
        // This company's balance after the operation (before it, when nothing changed).
        Balance balance;
        // The customer who brought her and was credited for it now; 0 for none.
        int referrer = 0;
    };

    // One operation as the customer's statement lists it.
    struct Entry
    {
        int receipt = 0;
        Kind kind = Kind::Credit;
        double points = 0;
        qint64 cents = 0;
        QDateTime when;
    };
    // The program's table of the operations.
    static inline const QString kTable = QStringLiteral("tbl_lancamento");
    // The most operations a statement lists: what one chat message holds.
    static constexpr int kStatementEntries = 20;

    // `referralPoints` is what a customer earns when a friend she brought has her first credit
    // here; 0 earns nothing.
    Ledger(TBotDAO &dao, int empresa, double referralPoints = 0);

    // Reads without locking anything: what staff are shown before they confirm.
    Balance balance(int cliente);
    // One transaction: the customer's turn taken, the message looked up, the credit rows locked
    // and changed, the ledger row added (and on a friend's first credit her referrer's points
    // with a row of their own), committed. Success is answered only after the commit;
    // a Failure means nothing was recorded, CommitInDoubt that it cannot be told.
    Outcome record(const Operation &operation);
    // The reais (cents) a staff line moved today, credits and redemptions.
    qint64 staffCentsToday(const QString &staffLine);
    // The customer's operations at this company of the last `days` days, oldest first; only
    // the kStatementEntries newest of them. None without the table, where none can be made.
    std::vector<Entry> statement(int cliente, int days);

private:
    TBotDAO &m_dao;
    int m_empresa;
    double m_referralPoints;
};
