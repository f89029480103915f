/*
 * Stands in for a real chat connection by turning calls into counters and lists that a test reads
 * back; the test sets the authenticated flag, which decides what Auth() answers.
 */
#include "tests/support/substitutechannel.h"

#include "common/failure.h"

bool SubstituteChannel::Auth(bool PRaise)
{
    // The exception needs both conditions: a caller that passes false gets the plain answer even
    // when not connected.
    if (!authenticated && PRaise)
        throw Failure(QStringLiteral("not connected"));
    return authenticated;
}

void SubstituteChannel::FormQrCodeStart(bool PViewForm)
{
    ++starts;
    // Once shown, the form stays shown: a later start with false does not hide it.
    m_showing = m_showing || PViewForm;
}

void SubstituteChannel::SetFormQrCodeShowing(bool)
{
    m_showing = true;
}

void SubstituteChannel::Send(const QString &PNumberPhone, const QString &PMessage,
                             const QString &PEtapa)
{
    sent.push_back({PNumberPhone, PMessage, PEtapa});
}

void SubstituteChannel::ReadMessages(const QString &vID)
{
    readMarks.append(vID);
    readMarksUpTo.push_back({vID, 0});
}

void SubstituteChannel::ReadMessagesUpTo(const QString &vID, double t)
{
    readMarks.append(vID);
    readMarksUpTo.push_back({vID, t});
}

void SubstituteChannel::ShutDown(bool)
{
    ++shutDowns;
}

QStringList SubstituteChannel::textsTo(const QString &chatId) const
{
    QStringList texts;
    for (const Sent &message : sent) {
        if (message.to == chatId)
            texts.append(message.text);
    }
    return texts;
}
