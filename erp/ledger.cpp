/*
 * Moves customers' points and books each move in the ledger, both inside one
 * TBotDAO::inTransaction callback. record() takes the customer's lock, loads the company's rules,
 * looks for an earlier entry of the same message, then changes the credit rows, inserts the ledger
 * row and, for a credit, hands over to creditReferrer. The order matters: the lookup and the
 * balance can be relied on only once the lock is held. A callback may run more than once, so each
 * sets its results afresh. The other public calls that use the database only read.
 */
#include "erp/ledger.h"

#include "erp/botdao.h"
#include "erp/erpsql.h"
#include "erp/referrals.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using Statement = TBotDAO::Statement;

// One credit row as read. A customer may have several at one company, and their sum is her
// balance.
struct CreditRow
{
    int codigo = 0;
    double points = 0;
};

// A point's value in reais is a double of the ERP's: a tiny error of it must not cost a cent.
constexpr double kCentTolerance = 1e-6;

// The letter the ledger stores for a kind. kindOf reads it back, so a new kind needs its letter in
// both functions.
QString kindCode(Ledger::Kind kind)
{
    switch (kind) {
    case Ledger::Kind::Credit:
        return QStringLiteral("C");
    case Ledger::Kind::Redeem:
        return QStringLiteral("R");
    case Ledger::Kind::Referral:
        break;
    }
    return QStringLiteral("I");
}

Ledger::Kind kindOf(const QString &code)
{
    if (code == QLatin1String("C"))
        return Ledger::Kind::Credit;
    if (code == QLatin1String("I"))
        return Ledger::Kind::Referral;
    // R is the one other letter kindCode writes, and an unknown letter counts as a redemption too.
    return Ledger::Kind::Redeem;
}

bool tableExists(const Statement &run, const QString &table)
{
    QSqlQuery &exists = run(ErpSql::kTableExists, {{QStringLiteral(":tabela"), table}});
    return exists.next() && exists.value(0).toInt() > 0;
}

// Without a row for the company both rules stay 0; cents() then values every balance at 0, so no
// redemption of a positive amount gets through. The points are left for the caller to fill in.
Ledger::Balance companyRules(const Statement &run, int empresa)
{
    QSqlQuery &rules = run(ErpSql::kCompanyRules, {{QStringLiteral(":empresa"), empresa}});
    Ledger::Balance balance;
    if (rules.next()) {
        balance.coefficient = rules.value(0).toDouble();
        balance.minimum = rules.value(1).toDouble();
    }
    return balance;
}

// The caller's statement decides whether the rows are locked, and must yield the row's code first
// and its points second. The order of the rows counts as well: credit() adds to the first and
// redeem() takes from the front.
std::vector<CreditRow> creditRows(const Statement &run, const QString &sql, int cliente,
                                  int empresa)
{
    QSqlQuery &rows =
        run(sql, {{QStringLiteral(":cliente"), cliente}, {QStringLiteral(":empresa"), empresa}});
    std::vector<CreditRow> found;
    while (rows.next())
        found.push_back({rows.value(0).toInt(), rows.value(1).toDouble()});
    return found;
}

double sum(const std::vector<CreditRow> &rows)
{
    double points = 0;
    for (const CreditRow &row : rows)
        points += row.points;
    return points;
}

// Nothing when the message has no entry yet. Otherwise the receipt, points and balance come from
// the stored row, while the coefficient and the minimum are today's. The referrer stays 0, since
// nobody is credited by a repetition.
std::optional<Ledger::Outcome> earlierOutcome(const Statement &run,
                                              const Ledger::Operation &operation,
                                              const Ledger::Balance &rules)
{
    QSqlQuery &entry =
        run(ErpSql::kLedgerByMessage, {{QStringLiteral(":chat"), operation.chat},
                                       {QStringLiteral(":mensagem"), operation.message}});
    std::optional<Ledger::Outcome> outcome;
    if (entry.next()) {
        outcome = Ledger::Outcome{Ledger::Outcome::Result::AlreadyRecorded, entry.value(0).toInt(),
                                  entry.value(3).toDouble(), rules};
        outcome->balance.points = entry.value(5).toDouble();
    }
    return outcome;
}

// Adds to the first row, or makes this company's row.
void credit(const Statement &run, const std::vector<CreditRow> &rows, int cliente, int empresa,
            double points)
{
    if (rows.empty()) {
        run(ErpSql::kInsertCreditRow, {{QStringLiteral(":cliente"), cliente},
                                       {QStringLiteral(":empresa"), empresa},
                                       {QStringLiteral(":pontos"), points}});
        return;
    }
    // The statement is handed a difference, not a new total; redeem() uses the same one with a
    // negative number.
    run(ErpSql::kAddToCreditRow,
        {{QStringLiteral(":pontos"), points}, {QStringLiteral(":codigo"), rows.front().codigo}});
}

// Takes from the rows in order, none below zero.
void redeem(const Statement &run, const std::vector<CreditRow> &rows, double points)
{
    for (const CreditRow &row : rows) {
        // With rows of 30, -5 and 50 and 60 points to take, the first gives 30, the second none
        // and the last the remaining 30. Once points is down to 0 the later rows are passed over.
        // A negative row lowers the sum but not what the others can give, so an amount within the
        // sum is found in full.
        const double taken = std::min(points, std::max(row.points, 0.0));
        if (taken <= 0)
            continue;
        run(ErpSql::kAddToCreditRow,
            {{QStringLiteral(":pontos"), -taken}, {QStringLiteral(":codigo"), row.codigo}});
        points -= taken;
    }
}

// A friend's first credit here earns her referrer the referral's points, once: the referral row
// is locked and marked with the ledger row of those points.
int creditReferrer(const Statement &run, const Ledger::Operation &operation, int empresa,
                   double points)
{
    // Points of 0 end it before any statement runs. The answer 0 means that no referrer was
    // credited.
    if (points <= 0 || !tableExists(run, Referrals::kTable))
        return 0;
    QSqlQuery &referral =
        run(ErpSql::kReferralToCredit, {{QStringLiteral(":amigo"), operation.cliente}});
    if (!referral.next())
        return 0;
    const int referrer = referral.value(0).toInt();
    // The referrer is a second customer in this transaction, so her own lock is taken before her
    // rows are read and changed.
    run(ErpSql::kLockCustomerForLedger, {{QStringLiteral(":cliente"), referrer}});
    const std::vector<CreditRow> rows =
        creditRows(run, ErpSql::kCompanyCreditRowsForUpdate, referrer, empresa);
    credit(run, rows, referrer, empresa, points);
    QSqlQuery &entry = run(ErpSql::kInsertLedgerEntry,
                           {{QStringLiteral(":cliente"), referrer},
                            {QStringLiteral(":empresa"), empresa},
                            {QStringLiteral(":tipo"), kindCode(Ledger::Kind::Referral)},
                            {QStringLiteral(":pontos"), points},
                            {QStringLiteral(":valor"), QStringLiteral("0.00")},
                            {QStringLiteral(":saldo"), std::max(sum(rows), 0.0) + points},
                            {QStringLiteral(":lojista"), operation.staffLine},
                            {QStringLiteral(":chat"), QStringLiteral("indicacao")},
                            {QStringLiteral(":mensagem"), QString::number(operation.cliente)}});
    // The friend's referral was credited before, by a transaction that did not mark it: never
    // twice.
    if (entry.numRowsAffected() != 1)
        return 0;
    run(ErpSql::kMarkReferralCredited, {{QStringLiteral(":lancamento"), entry.lastInsertId()},
                                        {QStringLiteral(":amigo"), operation.cliente}});
    return referrer;
}

} // namespace

qint64 Ledger::Balance::cents() const
{
    if (points <= 0 || coefficient <= 0)
        return 0;
    // The tolerance is added before rounding down: 1 point at 0.29 gives 28.999999999999996 in
    // doubles, which would become 28 cents instead of 29. It is a millionth of a cent, so a real
    // fraction is still dropped and 28.5 gives 28.
    return static_cast<qint64>(std::floor(points * coefficient * 100 + kCentTolerance));
}

// The DAO is kept by reference and must outlive this object.
Ledger::Ledger(TBotDAO &dao, int empresa, double referralPoints)
    : m_dao(dao)
    , m_empresa(empresa)
    , m_referralPoints(referralPoints)
{}

Ledger::Balance Ledger::balance(int cliente)
{
    Balance balance;
    m_dao.inTransaction([&](const Statement &run) {
        balance = companyRules(run, m_empresa);
        balance.points = sum(creditRows(run, ErpSql::kCompanyCreditRows, cliente, m_empresa));
        return true;
    });
    return balance;
}

Ledger::Outcome Ledger::record(const Operation &operation)
{
    Outcome outcome;
    m_dao.inTransaction([&](const Statement &run) {
        // Taken first, so that two messages about one customer go one after the other, and the
        // second finds the first one's entry and new balance.
        run(ErpSql::kLockCustomerForLedger, {{QStringLiteral(":cliente"), operation.cliente}});
        const Balance rules = companyRules(run, m_empresa);
        // A repeated message ends here, before any row is changed. Returning true closes the
        // transaction; returning false asks for another run.
        if (const auto earlier = earlierOutcome(run, operation, rules)) {
            outcome = *earlier;
            return true;
        }
        // Locked too, so that the ERP's own change of the row at the till waits for this one.
        const std::vector<CreditRow> rows =
            creditRows(run, ErpSql::kCompanyCreditRowsForUpdate, operation.cliente, m_empresa);
        outcome = Outcome{Outcome::Result::Recorded, 0, 0, rules};
        outcome.balance.points = sum(rows);
        // A purchase of 2550 cents becomes 25.5 points; fractions are kept.
        if (operation.kind == Kind::Credit) {
            // One point per real spent.
            outcome.points = static_cast<double>(operation.cents) / 100;
            credit(run, rows, operation.cliente, m_empresa, outcome.points);
        } else {
            // Compared in whole cents: 400 points at 0.05 are worth 2000, so 2000 passes and 2001
            // does not. For a positive amount, passing also proves the coefficient above 0, which
            // the division below relies on. A customer who fails both checks is answered
            // Insufficient.
            if (outcome.balance.cents() < operation.cents) {
                outcome.result = Outcome::Result::Insufficient;
                return true;
            }
            // The minimum applies to the whole balance, not to the points taken: with a minimum of
            // 100, a customer holding 150 may redeem 10.
            if (outcome.balance.points < rules.minimum) {
                outcome.result = Outcome::Result::BelowMinimum;
                return true;
            }
            // Redeeming 2000 cents at 0.05 takes 400 points. The cap covers the sliver that the
            // tolerance in cents() lets through, so that no more is taken than the rows add up to.
            outcome.points =
                std::min(static_cast<double>(operation.cents) / 100 / rules.coefficient,
                         outcome.balance.points);
            redeem(run, rows, outcome.points);
        }
        // The ledger stores the points unsigned and lets the kind tell the direction; the sign
        // serves only the new balance.
        const double signedPoints =
            operation.kind == Kind::Credit ? outcome.points : -outcome.points;
        outcome.balance.points = std::max(outcome.balance.points + signedPoints, 0.0);
        QSqlQuery &entry =
            run(ErpSql::kInsertLedgerEntry,
                {{QStringLiteral(":cliente"), operation.cliente},
                 {QStringLiteral(":empresa"), m_empresa},
                 {QStringLiteral(":tipo"), kindCode(operation.kind)},
                 {QStringLiteral(":pontos"), outcome.points},
                 {QStringLiteral(":valor"),
                  QString::number(static_cast<double>(operation.cents) / 100, 'f', 2)},
                 {QStringLiteral(":saldo"), outcome.balance.points},
                 {QStringLiteral(":lojista"), operation.staffLine},
                 {QStringLiteral(":chat"), operation.chat},
                 {QStringLiteral(":mensagem"), operation.message}});
        // Another transaction recorded the message meanwhile (a cluster's other node): done
        // again, this one answers what that one did.
        if (entry.numRowsAffected() != 1)
            return false;
        // A refused redemption has returned before this point and keeps receipt 0.
        outcome.receipt = entry.lastInsertId().toInt();
        // Done in the same transaction, so the friend's purchase and her referrer's points are
        // committed together.
        if (operation.kind == Kind::Credit)
            outcome.referrer = creditReferrer(run, operation, m_empresa, m_referralPoints);
        return true;
    });
    return outcome;
}

qint64 Ledger::staffCentsToday(const QString &staffLine)
{
    qint64 cents = 0;
    m_dao.inTransaction([&](const Statement &run) {
        QSqlQuery &today =
            run(ErpSql::kStaffAmountToday, {{QStringLiteral(":lojista"), staffLine}});
        // Rounded to the nearest cent, because a sum such as 0.29 times 100 falls just below 29 in
        // doubles. No row, or a null sum, counts as 0.
        cents = today.next() ? std::llround(today.value(0).toDouble() * 100) : 0;
        return true;
    });
    return cents;
}

std::vector<Ledger::Entry> Ledger::statement(int cliente, int days)
{
    std::vector<Entry> entries;
    m_dao.inTransaction([&](const Statement &run) {
        // Cleared inside the callback, as a second run would otherwise list the rows twice.
        entries.clear();
        QSqlQuery &table = run(ErpSql::kTableExists, {{QStringLiteral(":tabela"), kTable}});
        if (!table.next() || table.value(0).toInt() == 0)
            return true;
        QSqlQuery &rows = run(ErpSql::kCustomerStatement, {{QStringLiteral(":cliente"), cliente},
                                                           {QStringLiteral(":empresa"), m_empresa},
                                                           {QStringLiteral(":dias"), days}});
        while (rows.next())
            entries.push_back(
                {rows.value(0).toInt(), kindOf(rows.value(1).toString()), rows.value(2).toDouble(),
                 std::llround(rows.value(3).toDouble() * 100), rows.value(4).toDateTime()});
        return true;
    });
    // The rows arrive newest first, and the caller is promised them oldest first.
    std::reverse(entries.begin(), entries.end());
    return entries;
}
