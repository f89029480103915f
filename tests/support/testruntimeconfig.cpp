/*
 * Sets up a runtime configuration in a temporary folder and publishes it through the global
 * pointer. The ini entries must be saved before StartMainProcess() for the start to see them.
 */
#include "tests/support/testruntimeconfig.h"

#include "common/inifile.h"

#include <QDir>
#include <QFile>

TestRuntimeConfig::TestRuntimeConfig(bool consoleLog, const QList<Entry> &entries)
    : m_config(std::make_unique<TCEFConfig>(m_dir.path()))
{
    if (!entries.isEmpty()) {
        IniFile ini(QDir(m_dir.path()).filePath(NomeArquivoIni));
        for (const Entry &entry : entries)
            ini.setValue(entry.section, entry.key, entry.value);
        ini.save();
    }
    m_config->StartMainProcess({});
    if (consoleLog) {
        m_config->SetLogConsole(m_dir.filePath(QStringLiteral("log/")));
        m_config->SetLogConsoleActive(true);
    }
    GlobalCEFApp = m_config.get();
}

TestRuntimeConfig::~TestRuntimeConfig()
{
    // Cleared only while it still points here, so a configuration installed later stays in place.
    if (GlobalCEFApp == m_config.get())
        GlobalCEFApp = nullptr;
}

QString TestRuntimeConfig::logText() const
{
    QString text;
    const QDir logs(m_dir.filePath(QStringLiteral("log")));
    // Files are joined in name order; one that cannot be opened is skipped.
    for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLatin1(file.readAll());
    }
    return text;
}
