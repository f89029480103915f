/*
 * Appends attendance entries to one file per day, which stays open between calls. Add takes the
 * day from the clock, and append switches files when the day changes or the file is gone. A failed
 * write closes the file, so the next entry tries to open it again.
 */
#include "dialogue/attendancelogfile.h"

#include "common/logretention.h"
#include "common/ownerfile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kPrefix = QStringLiteral("Atendimentos");

} // namespace

AttendanceLogFile::AttendanceLogFile(QString folder, Clock clock, int days)
    : m_folder(std::move(folder))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_days(days)
{}

QString AttendanceLogFile::currentFileName() const
{
    return fileNameFor(m_clock().date());
}

QString AttendanceLogFile::fileNameFor(QDate day) const
{
    return QDir(m_folder).filePath(kPrefix + day.toString(QStringLiteral("yyyyMMdd")) +
                                   QStringLiteral(".log"));
}

void AttendanceLogFile::Add(const QString &entry)
{
    if (append(m_clock().date(), entry)) {
        // A success forgets the reported file, so a later failure on the same day is reported
        // anew.
        m_failedFile.clear();
        return;
    }
    // Read before close(), which can clear the error text.
    const QString problem = m_file.errorString();
    m_file.close();
    if (m_failedFile != m_file.fileName()) {
        m_failedFile = m_file.fileName();
        qWarning("Não foi possível gravar o log de atendimentos em %s: %s",
                 qPrintable(m_failedFile), qPrintable(problem));
    }
}

bool AttendanceLogFile::append(QDate day, const QString &entry)
{
    // A new day has its own file; a file taken away while open would swallow what follows.
    if (!m_file.isOpen() || day != m_day || !QFileInfo::exists(m_file.fileName())) {
        m_file.close();
        m_file.setFileName(fileNameFor(day));
        m_day = day;
        // Customers' names and phones: owner-only from the first entry.
        if (!OwnerFile::openForAppend(m_file, QIODevice::Unbuffered))
            return false;
        // Runs once per opened file, not per entry.
        PurgeOldLogs(m_folder, kPrefix, m_days, day);
    }
    return m_file.write((entry + QLatin1Char('\n')).toUtf8()) >= 0;
}
