#include "dialogue/attendancelogfile.h"

#include <QDir>
#include <QFile>

AttendanceLogFile::AttendanceLogFile(QString folder, Clock clock)
    : m_folder(std::move(folder))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{}

QString AttendanceLogFile::currentFileName() const
{
    return QDir(m_folder).filePath(QStringLiteral("Atendimentos") +
                                   m_clock().toString(QStringLiteral("yyyyMMdd")) +
                                   QStringLiteral(".log"));
}

void AttendanceLogFile::Add(const QString &entry)
{
    const QString fileName = currentFileName();
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) &&
        file.write((entry + QLatin1Char('\n')).toUtf8()) >= 0) {
        m_failedFile.clear();
        return;
    }
    if (m_failedFile != fileName) {
        m_failedFile = fileName;
        qWarning("Não foi possível gravar o log de atendimentos em %s: %s", qPrintable(fileName),
                 qPrintable(file.errorString()));
    }
}
