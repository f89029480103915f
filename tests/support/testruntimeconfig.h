#pragma once

#include "browser/cefconfig.h"

#include <QTemporaryDir>

#include <memory>

// A started runtime configuration in a folder of its own, installed as GlobalCEFApp for the
// lifetime of the object, with the console log switched on so that tests can read it.
class TestRuntimeConfig
{
public:
    struct Entry
    {
        QString section;
        QString key;
        QString value;
    };

    // `entries` are written to ConfTParlo.ini before the configuration starts.
    explicit TestRuntimeConfig(bool consoleLog = true, const QList<Entry> &entries = {});
    ~TestRuntimeConfig();

    QString folder() const { return m_dir.path(); }
    TCEFConfig &config() { return *m_config; }
    // Everything the console log holds so far.
    QString logText() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TCEFConfig> m_config;
};
