/*
 * Keeps an in-memory copy of the open requests and reads it again whole whenever something may
 * have changed it. Marking a request done writes to the store first and then runs the same refresh
 * as a new request does, so the list and the count given to the handler come from one reading.
 */
#include "dialogue/openrequests.h"

#include "common/failure.h"

OpenRequests::OpenRequests(CustomerChoices &choices)
    : m_choices(choices)
{}

QString OpenRequests::refresh()
{
    try {
        // When the reading throws, nothing is assigned: the previous list stays and the handler is
        // not called.
        m_requests = m_choices.openRequests();
    } catch (const std::exception &error) {
        return failureText(error);
    }
    if (m_onChanged)
        m_onChanged(static_cast<int>(m_requests.size()));
    return {};
}

QString OpenRequests::markDone(int protocol)
{
    try {
        m_choices.markDone(protocol);
    } catch (const std::exception &error) {
        return failureText(error);
    }
    // A reason returned from here means the request was marked and only the reading afterwards
    // failed.
    return refresh();
}

void OpenRequests::customerRequest(const QString &)
{
    refresh();
}

QString OpenRequests::describe(const CustomerChoices::Request &request)
{
    QString what;
    switch (request.kind) {
    case CustomerChoices::RequestKind::Deletion:
        what = QStringLiteral("Apagar os dados");
        break;
    case CustomerChoices::RequestKind::NameCorrection:
        what = QStringLiteral("Corrigir o nome para \"%1\"").arg(request.text);
        break;
    case CustomerChoices::RequestKind::PartnerLead:
        what = QStringLiteral("Quer ser parceiro: %1").arg(request.text);
        break;
    }
    const QString cliente =
        request.cliente > 0 ? QStringLiteral(", cliente %1").arg(request.cliente) : QString();
    // All five values go in through one arg call, so a "%2" inside a customer's text stays as
    // typed.
    return QStringLiteral("Nº %1 - %2 (+%3%4) - até %5")
        .arg(QString::number(request.protocol), what, request.line, cliente,
             request.deadline.toString(QStringLiteral("dd/MM/yyyy")));
}
