/*
 * Surrounds each test with its own folders, clock and language, and undoes the process-wide
 * settings for TMPDIR and GlobalCEFApp afterwards. startRuntime() writes the settings file before
 * it creates the runtime on the same folder. The runtime and the objects from makeParloJS() hold
 * callbacks into the fixture, so they must not outlive it.
 */
#include "tests/support/parlojsfixture.h"

#include "browser/translatorparlo.h"
#include "common/inifile.h"
#include "tests/support/testfiles.h"

#include <QDir>

ParloJSFixture::ParloJSFixture()
    : m_previousTempFolder(qgetenv("TMPDIR"))
{
    TTranslatorParlo().SetTranslator(TL_Portugues_BR);
    // Each test has its own temporary folder, to see that nothing is written there.
    qputenv("TMPDIR", tempFolder.path().toLocal8Bit());
}

ParloJSFixture::~ParloJSFixture()
{
    // Cleared before the `runtime` member is destroyed, so the global never points to a dead
    // object.
    GlobalCEFApp = nullptr;
    // An unset and an empty TMPDIR read the same here; both end up unset.
    if (m_previousTempFolder.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_previousTempFolder);
}

void ParloJSFixture::startRuntime(const QString &url, const QString &publicKey)
{
    if (!url.isEmpty() || !publicKey.isEmpty()) {
        IniFile ini(QDir(folder.path()).filePath(NomeArquivoIni));
        const QString section = QStringLiteral("Tparlo Comp");
        if (!url.isEmpty())
            ini.setValue(section, QStringLiteral("Caminho JS"), url);
        if (!publicKey.isEmpty())
            ini.setValue(section, QStringLiteral("Chave Pública JS"), publicKey);
        ini.save();
    }
    runtime = std::make_unique<TCEFConfig>(folder.path());
    // The clock reads the member at each call, so a test moves time just by changing `now`.
    runtime->SetClock([this] { return now; });
    // A failed ASSERT leaves only this function: GlobalCEFApp stays unset and the calling test
    // goes on.
    ASSERT_TRUE(runtime->StartMainProcess({QStringLiteral("pontuaro")}));
    GlobalCEFApp = runtime.get();
}

std::unique_ptr<TParloJS> ParloJSFixture::makeParloJS(bool withErrorHandler,
                                                      QList<QSslCertificate> extraCaCertificates)
{
    TParloJS::TErrorEvent onError;
    if (withErrorHandler)
        onError = [](const QString &, const QString &) {
        };
    return std::make_unique<TParloJS>(
        dialogs, [this] { ++updates; }, onError, std::move(extraCaCertificates));
}

QString ParloJSFixture::pathJs() const
{
    return QDir(folder.path()).filePath(NomeArquivoParlo);
}

void ParloJSFixture::writeLocalScript(const QStringList &lines,
                                      PageScriptFactory::Encoding encoding)
{
    writeWholeFile(pathJs(), PageScriptFactory::scriptBytes(lines, encoding));
}

QByteArray ParloJSFixture::localScriptBytes() const
{
    return readWholeFile(pathJs());
}

void ParloJSFixture::makeScriptOverdue()
{
    // One minute beyond the limit, in seconds: a limit of 10 minutes would give 660.
    now = now.addSecs((MinutosCOnsideradoObsoletooJS + 1) * 60);
}

QStringList ParloJSFixture::tempFolderEntries() const
{
    return QDir(tempFolder.path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
}
