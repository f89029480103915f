/*
 * Finds or creates the report folder, picks out the reports newer than the last one announced, and
 * turns a report's path into a line for the user. The file name carries both the order and the
 * time of a crash, so no report is opened. The name of the newest one announced is kept in a
 * marker file in the same folder.
 */
#include "app/crashreports.h"

#include "common/ownerfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kToldFile = QStringLiteral("informadas");

} // namespace

namespace CrashReports {

QString folder(const QString &installationFolder)
{
    const QString path = QDir(installationFolder).filePath(QStringLiteral("Falhas"));
    return QDir().mkpath(path) ? path : QString();
}

QStringList takeUntold(const QString &reportFolder)
{
    const QDir dir(reportFolder);
    QFile toldFile(dir.filePath(kToldFile));
    QString lastTold;
    // With no marker yet, lastTold stays empty and every report counts as untold.
    if (toldFile.open(QIODevice::ReadOnly))
        lastTold = QString::fromUtf8(toldFile.readAll()).trimmed();
    toldFile.close();
    // The names hold the time of the crash with a fixed number of digits: they sort in order.
    QStringList untold;
    for (const QString &name :
         dir.entryList({QStringLiteral("falha-*.txt")}, QDir::Files, QDir::Name)) {
        if (name > lastTold)
            untold.append(dir.filePath(name));
    }
    if (!untold.isEmpty()) {
        try {
            OwnerFile::save(dir.filePath(kToldFile), QFileInfo(untold.last()).fileName().toUtf8());
        } catch (const std::exception &) {
            // Told again at the next start: better than not told.
        }
    }
    return untold;
}

QString notice(const QString &reportPath)
{
    // falha-1700000000-4242.txt gives 1700000000, shown as the local time for 2023-11-14 22:13:20
    // UTC.
    const QString stamp = QFileInfo(reportPath).fileName().section(QLatin1Char('-'), 1, 1);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(stamp.toLongLong());
    return QStringLiteral("O Pontuaro parou por uma falha em %1; o relatório está em %2")
        .arg(when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
             QDir::toNativeSeparators(reportPath));
}

} // namespace CrashReports
