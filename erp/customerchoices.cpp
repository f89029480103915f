/*
 * Records what customers decide or ask for in a chat, and reads it back, through transactions of
 * the shared TBotDAO. A choice about offers becomes a row of its own and then sets the line's
 * place on the block list; a request gets a protocol number and a deadline, and stays open until
 * it is marked done. Both are looked up by chat and message before anything is written. That makes
 * the work repeatable, which inTransaction needs because it may run the same lambda more than
 * once.
 */
#include "erp/customerchoices.h"

#include "erp/botdao.h"
#include "erp/erpsql.h"

#include <QCryptographicHash>
#include <QSqlQuery>

#include <algorithm>

namespace {

using Statement = TBotDAO::Statement;

// What the tables' message columns hold; a longer key (a message without an identifier is known
// by its time and text) is kept as its digest.
constexpr int kMessageKeyLength = 120;
// The block list's phone column.
constexpr int kBlockListPhoneLength = 20;

// The same message must give the same key each time, since repeats are recognised by it. A digest
// key is "h:" plus 64 hex digits, 66 characters, well within the 120 allowed.
QString messageKey(const QString &message)
{
    if (message.size() <= kMessageKeyLength)
        return message;
    return QStringLiteral("h:") +
           QString::fromLatin1(
               QCryptographicHash::hash(message.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString kindCode(CustomerChoices::RequestKind kind)
{
    switch (kind) {
    case CustomerChoices::RequestKind::NameCorrection:
        return QStringLiteral("N");
    case CustomerChoices::RequestKind::Deletion:
        return QStringLiteral("A");
    case CustomerChoices::RequestKind::PartnerLead:
        break;
    }
    return QStringLiteral("P");
}

// The inverse of kindCode: a new kind needs its letter in both. A letter not known here reads as
// PartnerLead.
CustomerChoices::RequestKind kindOf(const QString &code)
{
    if (code == QLatin1String("N"))
        return CustomerChoices::RequestKind::NameCorrection;
    if (code == QLatin1String("A"))
        return CustomerChoices::RequestKind::Deletion;
    return CustomerChoices::RequestKind::PartnerLead;
}

// Chat and message together identify one message. Look-ups and inserts both take their values from
// here, so a long message is shortened to the same key in both.
QVariantMap proofValues(const CustomerChoices::Proof &proof)
{
    return {{QStringLiteral(":chat"), proof.chat},
            {QStringLiteral(":mensagem"), messageKey(proof.message)}};
}

// The block list follows the line's newest choice; a line that is no phone number is not on it.
void mirrorOnBlockList(const Statement &run, const QString &line, bool wanted)
{
    const bool isPhone =
        !line.isEmpty() && line.size() <= kBlockListPhoneLength &&
        std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.isDigit(); });
    if (!isPhone)
        return;
    const QVariantMap phone = {{QStringLiteral(":fone"), line}};
    // The list holds the lines that do not want offers, so a yes removes the phone and a no adds
    // it.
    if (wanted) {
        run(ErpSql::kBlockListRemove, phone);
        return;
    }
    // Counting first keeps a repeated refusal from adding the phone a second time.
    QSqlQuery &count = run(ErpSql::kBlockListCount, phone);
    if (count.next() && count.value(0).toInt() == 0)
        run(ErpSql::kBlockListAdd, phone);
}

std::optional<bool> latestChoice(const Statement &run, const QString &line)
{
    QSqlQuery &latest = run(ErpSql::kLatestOffersChoice, {{QStringLiteral(":linha"), line}});
    // No row means the line never chose, which callers must keep apart from a refusal; a stored
    // value other than "S" reads as a refusal.
    if (!latest.next())
        return std::nullopt;
    return latest.value(0).toString() == QLatin1String("S");
}

} // namespace

CustomerChoices::CustomerChoices(TBotDAO &dao, int empresa)
    : m_dao(dao)
    , m_empresa(empresa)
{}

// Runs in a transaction of its own, finished before the caller starts the next one. The result is
// assigned afresh in each attempt, so a retry leaves nothing stale.
bool CustomerChoices::hasTable(const QString &table)
{
    bool found = false;
    m_dao.inTransaction([&](const Statement &run) {
        QSqlQuery &exists = run(ErpSql::kTableExists, {{QStringLiteral(":tabela"), table}});
        found = exists.next() && exists.value(0).toInt() > 0;
        return true;
    });
    return found;
}

// Empty both when the table is missing and when the line has made no choice.
std::optional<bool> CustomerChoices::offers(const QString &line)
{
    if (!hasTable(kOffersTable))
        return std::nullopt;
    std::optional<bool> choice;
    m_dao.inTransaction([&](const Statement &run) {
        choice = latestChoice(run, line);
        return true;
    });
    return choice;
}

void CustomerChoices::recordOffers(const QString &line, bool wanted, const Proof &proof)
{
    if (!hasTable(kOffersTable))
        throw Failure(QStringLiteral("a escolha de %1 sobre ofertas não foi gravada: falta a "
                                     "tabela %2 no ERP")
                          .arg(line, kOffersTable));
    m_dao.inTransaction([&](const Statement &run) {
        QSqlQuery &earlier = run(ErpSql::kOffersChoiceByMessage, proofValues(proof));
        // This message was already recorded, by an earlier call or by an earlier attempt whose
        // commit went unanswered. The block list is left alone too, as a later message may have
        // changed it since.
        if (earlier.next())
            return true;
        QVariantMap values = proofValues(proof);
        values.insert(QStringLiteral(":linha"), line);
        values.insert(QStringLiteral(":ofertas"),
                      wanted ? QStringLiteral("S") : QStringLiteral("N"));
        values.insert(QStringLiteral(":texto"), proof.text.left(1000));
        // The insert and the block list change share one transaction, so a failure in either
        // leaves neither behind.
        run(ErpSql::kInsertOffersChoice, values);
        // Another program may have recorded a newer choice of the line meanwhile: the list
        // follows the newest.
        mirrorOnBlockList(run, line, latestChoice(run, line).value_or(wanted));
        return true;
    });
}

CustomerChoices::Request CustomerChoices::recordRequest(RequestKind kind, const QString &line,
                                                        int cliente, const QString &text,
                                                        const Proof &proof)
{
    if (!hasTable(kRequestsTable))
        throw Failure(QStringLiteral("o pedido de %1 não foi gravado: falta a tabela %2 no ERP")
                          .arg(line, kRequestsTable));
    // The text is cut once here, so the caller gets back the same text that is bound for the
    // table.
    Request request{0, kind, line, cliente, text.left(kRequestTextLength), {}, {}};
    m_dao.inTransaction([&](const Statement &run) {
        const QVariantMap byMessage = proofValues(proof);
        QSqlQuery &earlier = run(ErpSql::kRequestByMessage, byMessage);
        // A repeated message gets the protocol and deadline it was given before, and nothing is
        // written.
        if (earlier.next()) {
            request.protocol = earlier.value(0).toInt();
            request.deadline = earlier.value(1).toDate();
            return true;
        }
        QVariantMap values = byMessage;
        values.insert(QStringLiteral(":texto"), request.text);
        QSqlQuery &open =
            run(ErpSql::kOpenRequestOfLine,
                {{QStringLiteral(":linha"), line}, {QStringLiteral(":tipo"), kindCode(kind)}});
        // A new message on a line that already has an open request of this kind updates that
        // request instead of opening a second one. The customer keeps the protocol and deadline
        // already given; only the text and the proof are bound anew.
        if (open.next()) {
            request.protocol = open.value(0).toInt();
            request.deadline = open.value(1).toDate();
            values.insert(QStringLiteral(":protocolo"), request.protocol);
            run(ErpSql::kUpdateRequest, values);
            return true;
        }
        values.insert(QStringLiteral(":tipo"), kindCode(kind));
        values.insert(QStringLiteral(":linha"), line);
        values.insert(QStringLiteral(":cliente"), cliente);
        values.insert(QStringLiteral(":empresa"), m_empresa);
        values.insert(QStringLiteral(":dias"), kDeadlineDays);
        run(ErpSql::kInsertRequest, values);
        // The new row is found again by its message to learn its protocol and deadline. This is
        // the same SQL text as the first look-up, so `earlier` must not be read after this point.
        QSqlQuery &made = run(ErpSql::kRequestByMessage, byMessage);
        // Throwing inside the work undoes the insert, so no request stays behind whose protocol
        // the customer was never told.
        if (!made.next())
            throw Failure(
                QStringLiteral("o pedido de %1 não foi encontrado depois de gravado").arg(line));
        request.protocol = made.value(0).toInt();
        request.deadline = made.value(1).toDate();
        return true;
    });
    // Taken from this computer's clock, not read from the stored row.
    request.when = QDateTime::currentDateTime();
    return request;
}

std::vector<CustomerChoices::Request> CustomerChoices::openRequests()
{
    std::vector<Request> requests;
    if (!hasTable(kRequestsTable))
        return requests;
    m_dao.inTransaction([&](const Statement &run) {
        // A retry runs the lambda from the top; without this, rows gathered by a failed attempt
        // would be listed twice.
        requests.clear();
        QSqlQuery &rows = run(ErpSql::kOpenRequests, {{QStringLiteral(":empresa"), m_empresa}});
        // Fields are filled by position: the column order of kOpenRequests must match the member
        // order of Request.
        while (rows.next())
            requests.push_back({rows.value(0).toInt(), kindOf(rows.value(1).toString()),
                                rows.value(2).toString(), rows.value(3).toInt(),
                                rows.value(4).toString(), rows.value(5).toDateTime(),
                                rows.value(6).toDate()});
        return true;
    });
    return requests;
}

bool CustomerChoices::markDone(int protocol)
{
    bool closed = false;
    m_dao.inTransaction([&](const Statement &run) {
        QSqlQuery &update = run(ErpSql::kCloseRequest, {{QStringLiteral(":protocolo"), protocol}});
        // A protocol that matches no row changes nothing and answers false. The table is not
        // checked beforehand, so without it the statement's Failure reaches the caller.
        closed = update.numRowsAffected() > 0;
        return true;
    });
    return closed;
}

std::optional<QDate> CustomerChoices::customerSince(int cliente)
{
    std::optional<QDate> since;
    try {
        m_dao.inTransaction([&](const Statement &run) {
            QSqlQuery &row = run(ErpSql::kCustomerSince, {{QStringLiteral(":codigo"), cliente}});
            // A null date converts to an invalid QDate, so a customer without one is answered as
            // unknown.
            if (row.next() && row.value(0).toDate().isValid())
                since = row.value(0).toDate();
            return true;
        });
    } catch (const ConnectionFailure &) {
        // Handlers are tried in order, so this one must stay ahead of the one for Failure;
        // otherwise an unreachable server would pass for a customer without a date.
        throw;
    } catch (const Failure &) {
        // An ERP whose customer table has no such column does not tell.
    }
    return since;
}
