#include "common/logretention.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The date in a log file's name, or an invalid date when the name is not one of ours.
QDate nameDate(const QString &name, const QString &prefix)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{8}|\\d{6}_\\d{2})\\.log$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    const QRegularExpressionMatch match = pattern.match(name.mid(prefix.size()));
    if (!match.hasMatch())
        return {};
    const QString digits = match.captured(1);
    if (digits.size() == 8)
        return QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    // Two-digit years of the console log are this century's.
    return QDate::fromString(QStringLiteral("20") + digits.left(6), QStringLiteral("yyyyMMdd"));
}

} // namespace

void PurgeOldLogs(const QString &folder, const QString &prefix, int days, QDate today)
{
    if (days < 1 || !today.isValid())
        return;
    const QDate oldestKept = today.addDays(-days);
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QDate date = nameDate(name, prefix);
        if (date.isValid() && date < oldestKept)
            QFile::remove(dir.filePath(name));
    }
}
