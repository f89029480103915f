#pragma once

#include "browser/cefconfig.h"
#include "browser/parlojs.h"
#include "tests/support/pagescriptfactory.h"
#include "tests/support/recordingdialogs.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A page script manager in a folder of its own: the runtime configuration started there (and
// installed as GlobalCEFApp) on a clock the test moves, the temporary folder pointed at a
// folder of the test's (nothing may be written there), message boxes answered by RecordingDialogs.
class ParloJSFixture : public ::testing::Test
{
protected:
    ParloJSFixture();
    ~ParloJSFixture() override;

    // Starts the runtime configuration with the download address and public key written into
    // ConfTParlo.ini first (nothing written for empty values). A fresh start records the page
    // script as just loaded.
    void startRuntime(const QString &url = {}, const QString &publicKey = {});
    std::unique_ptr<TParloJS> makeParloJS(bool withErrorHandler = true,
                                          QList<QSslCertificate> extraCaCertificates = {});

    QString pathJs() const;
    void writeLocalScript(
        const QStringList &lines,
        PageScriptFactory::Encoding encoding = PageScriptFactory::Encoding::Utf8WithSignature);
    QByteArray localScriptBytes() const;
    // Moves the clock past the page script's age limit.
    void makeScriptOverdue();
    // What the temporary folder holds.
    QStringList tempFolderEntries() const;

    QTemporaryDir folder;
    QTemporaryDir tempFolder;
    RecordingDialogs dialogs;
    std::unique_ptr<TCEFConfig> runtime;
    QDateTime now{QDate(2024, 5, 3), QTime(14, 5, 9)};
    // How often OnUpdateJS was raised.
    int updates = 0;

private:
    QByteArray m_previousTempFolder;
};
