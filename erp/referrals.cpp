/*
 * Gives customers referral codes, finds a code in a newcomer's message and links her to the
 * customer it belongs to. The path runs from codeOf() through codeIn() and referrerOf() to link(),
 * which stores the pair. Calls that need the database first check, in a transaction of their own,
 * that both tables exist, and answer empty, 0 or false without them.
 */
#include "erp/referrals.h"

#include "erp/botdao.h"
#include "erp/erpsql.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

using Statement = TBotDAO::Statement;

// A new code may meet another customer's: a few tries find a free one among 32^6.
constexpr int kCodeAttempts = 5;

QString freshCode()
{
    QString code;
    for (int i = 0; i < Referrals::kCodeLength; ++i)
        code += Referrals::kAlphabet.at(static_cast<qsizetype>(
            QRandomGenerator::system()->bounded(static_cast<int>(Referrals::kAlphabet.size()))));
    return code;
}

QString storedCode(const Statement &run, int cliente)
{
    QSqlQuery &code = run(ErpSql::kReferralCodeOf, {{QStringLiteral(":cliente"), cliente}});
    return code.next() ? code.value(0).toString() : QString();
}

// The decomposition splits accents off their letters and the loop drops them, so "Indicação"
// becomes "INDICACAO", the spelling that the pattern in codeIn() looks for.
QString plainUpper(const QString &text)
{
    QString plain;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
        if (c.category() != QChar::Mark_NonSpacing)
            plain.append(c);
    }
    return plain.toUpper();
}

} // namespace

Referrals::Referrals(TBotDAO &dao)
    : m_dao(dao)
{}

bool Referrals::hasTables()
{
    bool found = true;
    m_dao.inTransaction([&](const Statement &run) {
        // Set again here because the transaction may run the callback more than once.
        found = true;
        for (const QString &table : {kCodesTable, kTable}) {
            QSqlQuery &exists = run(ErpSql::kTableExists, {{QStringLiteral(":tabela"), table}});
            found = found && exists.next() && exists.value(0).toInt() > 0;
        }
        return true;
    });
    return found;
}

QString Referrals::codeOf(int cliente)
{
    if (cliente <= 0 || !hasTables())
        return {};
    QString code;
    m_dao.inTransaction([&](const Statement &run) {
        code = storedCode(run, cliente);
        // What counts is the code read back, not the insert: while it is empty, the next round
        // draws another. After five misses the answer is empty, and a later call starts over.
        for (int attempt = 0; code.isEmpty() && attempt < kCodeAttempts; ++attempt) {
            // Taken by another customer, the code is not stored and the customer still has none.
            run(ErpSql::kInsertReferralCode,
                {{QStringLiteral(":cliente"), cliente}, {QStringLiteral(":codigo"), freshCode()}});
            code = storedCode(run, cliente);
        }
        return true;
    });
    return code;
}

int Referrals::referrerOf(const QString &code)
{
    if (code.isEmpty() || !hasTables())
        return 0;
    int referrer = 0;
    m_dao.inTransaction([&](const Statement &run) {
        QSqlQuery &row = run(ErpSql::kReferrerOfCode, {{QStringLiteral(":codigo"), code}});
        referrer = row.next() ? row.value(0).toInt() : 0;
        return true;
    });
    return referrer;
}

bool Referrals::link(int friendCliente, int referrer)
{
    if (friendCliente <= 0 || referrer <= 0 || friendCliente == referrer || !hasTables())
        return false;
    bool linked = false;
    m_dao.inTransaction([&](const Statement &run) {
        QSqlQuery &insert =
            run(ErpSql::kInsertReferral, {{QStringLiteral(":amigo"), friendCliente},
                                          {QStringLiteral(":indicador"), referrer}});
        // One affected row means the pair is new; a friend who already has a referrer leaves the
        // count at 0.
        linked = insert.numRowsAffected() == 1;
        return true;
    });
    return linked;
}

QString Referrals::codeIn(const QString &text)
{
    // Up to five other characters may stand between the word and the code: "indicação: ab2cde"
    // yields AB2CDE. The lookahead refuses a longer run, so that seven letters are not cut down to
    // six.
    static const QRegularExpression code(
        QStringLiteral("INDICACAO[^A-Z0-9]{0,5}([A-Z0-9]{%1})(?![A-Z0-9])").arg(kCodeLength));
    const QRegularExpressionMatch match = code.match(plainUpper(text));
    if (!match.hasMatch())
        return {};
    const QString found = match.captured(1);
    // The pattern takes any letter or digit, but the alphabet lacks I, O, 0 and 1: AB0CDE matches
    // above and is refused here.
    for (const QChar c : found) {
        if (!kAlphabet.contains(c))
            return {};
    }
    return found;
}
