#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure with a text meant for people: the shop's staff read it in the attendance log, a
// message box or the console log. Every failure of the program is one of these.
class Failure : public std::exception
{
public:
    explicit Failure(QString text)
        : m_text(std::move(text))
        , m_utf8(m_text.toUtf8())
    {}

    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// The ERP's server could not be reached or stopped answering (connection refused or lost, a
// statement that timed out, a cluster node not ready): the same work succeeds once it answers
// again, so it is retried rather than given up.
class ConnectionFailure : public Failure
{
public:
    using Failure::Failure;
};

// Abandons an operation on purpose without telling anybody (the user answered "No").
class SilentAbort : public Failure
{
public:
    SilentAbort()
        : Failure(QStringLiteral("Operation abandoned"))
    {}
};

// The text of whatever was thrown, for the boundaries that report failures.
inline QString failureText(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const Failure *>(&error))
        return failure->text();
    return QString::fromUtf8(error.what());
}
