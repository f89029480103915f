#pragma once

#include "erp/installationsettings.h"
#include "erp/serverconfigfile.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testdatabase.h"

#include <QTemporaryDir>

#include <memory>

class TBotDAO;

// A folder beside a pretend executable with "ERP.INI" and a scrambled "LOJA.CFG" that point at
// a fresh demo ERP database on the test server, ready for a TBotDAO.
class ErpFixture
{
public:
    static constexpr quint8 kScrambleKey = 0xA7;

    explicit ErpFixture(bool withDemoData = true);
    // The same on another server (a node of a cluster).
    ErpFixture(TestServer server, bool withDemoData);
    ~ErpFixture();

    QString folder() const { return directory.path(); }
    InstallationSettings settings() const;
    ServerProfile profile() const;
    // Writes the profile's configuration file (replacing it) and names it in ERP.INI.
    void writeConfiguration(const ServerProfile &profile);
    // Writes the configuration file's lines as they are (Windows-1252, CR LF).
    void writeConfigurationLines(const QStringList &lines);
    std::unique_ptr<TBotDAO> createDao();

    QTemporaryDir directory;
    TestDatabase database;
    RecordingDialogs dialogs;
};
