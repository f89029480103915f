#include "browser/webengineruntime.h"

#include "browser/cefconfig.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWebEngineProfile>

// The disabled features of the configuration ("NetworkService,OutOfBlinkCors") are not passed
// on: the Chromium of Qt WebEngine 6 has neither feature any more (both became permanent and
// their switches were removed), and Chromium ignores feature names it does not know.

namespace {

constexpr char kRemoteDebuggingVariable[] = "QTWEBENGINE_REMOTE_DEBUGGING";

// Qt WebEngine splits its switches variable at blanks outside double quotes; a piece holding a
// debugging switch anywhere, quoted or not, is dropped whole.
QStringList splitLikeQtWebEngine(const QString &flags)
{
    QStringList pieces;
    QString piece;
    bool quoted = false;
    for (const QChar c : flags) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c.isSpace() && !quoted) {
            if (!piece.isEmpty())
                pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    return pieces;
}

QStringList inheritedSwitches(bool keepRemoteDebugging, QStringList &dropped)
{
    QStringList kept;
    const QStringList pieces =
        splitLikeQtWebEngine(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
    for (const QString &piece : pieces) {
        if (!keepRemoteDebugging && IsRemoteDebuggingSwitch(piece))
            dropped << piece;
        else
            kept << piece;
    }
    return kept;
}

void setEnvironmentWhenSet(const char *variable, const QString &value)
{
    if (!value.isEmpty())
        qputenv(variable, value.toLocal8Bit());
}

} // namespace

QStringList WebEngineChromiumSwitches(const TCEFConfig &config)
{
    QStringList switches;
    if (!config.EnableGPU())
        switches << QStringLiteral("--disable-gpu");
    // Chromium logs nothing here without "--enable-logging", and then logs to standard error.
    // Qt WebEngine 6.4 ignores "--log-file" (its Chromium never logs to a file); the switch is
    // still passed so that a runtime which reads it writes where the settings say.
    if (!config.PathLogFile().isEmpty() || config.LogSeverity())
        switches << QStringLiteral("--enable-logging");
    // The settings refuse a file name with quotes or blanks; one set otherwise is not passed.
    const QString logFile = config.PathLogFile();
    if (!logFile.isEmpty() && !logFile.contains(QRegularExpression(QStringLiteral("[\"'\\s]"))))
        switches << QStringLiteral("--log-file=") + logFile;
    // Chromium's information level, the runtime's verbose severity.
    if (config.LogSeverity())
        switches << QStringLiteral("--log-level=0");
    return switches;
}

bool IsRemoteDebuggingSwitch(const QString &argument)
{
    return argument.contains(QLatin1String("remote-debugging"), Qt::CaseInsensitive);
}

QStringList ApplyWebEngineEnvironment(const TCEFConfig &config)
{
    QStringList dropped;
    const QStringList flags =
        inheritedSwitches(config.RemoteDebugging(), dropped) + WebEngineChromiumSwitches(config);
    if (flags.isEmpty())
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    else
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toLocal8Bit());
    if (!config.RemoteDebugging() && qEnvironmentVariableIsSet(kRemoteDebuggingVariable)) {
        dropped << QString::fromLatin1(kRemoteDebuggingVariable) + QLatin1Char('=') +
                       qEnvironmentVariable(kRemoteDebuggingVariable);
        qunsetenv(kRemoteDebuggingVariable);
    }
    setEnvironmentWhenSet("QTWEBENGINE_LOCALES_PATH", config.PathLocalesDirPath());
    setEnvironmentWhenSet("QTWEBENGINE_RESOURCES_PATH", config.PathResourcesDirPath());
    return dropped;
}

QString InstallationBrowserFolder(const TCEFConfig &config, const QString &part)
{
    return QDir(config.ExecutableFolder()).filePath(QStringLiteral("Navegador/") + part);
}

QString CarryOverSharedProfile(const QString &shared, const QString &own)
{
    if (QFileInfo::exists(own) ||
        QDir(shared).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return {};
    QDir().mkpath(QFileInfo(own).absolutePath());
    if (QDir().rename(shared, own))
        return QStringLiteral("Sessão do navegador trazida de %1 para %2")
            .arg(QDir::toNativeSeparators(shared), QDir::toNativeSeparators(own));
    // Another file system: copied first, and the shared folder removed only once the copy is
    // whole, so that a failure loses no session.
    const QDir from(shared);
    QDirIterator files(shared, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    bool whole = true;
    while (files.hasNext() && whole) {
        const QString file = files.next();
        const QString target = QDir(own).filePath(from.relativeFilePath(file));
        whole = QDir().mkpath(QFileInfo(target).absolutePath()) && QFile::copy(file, target);
    }
    if (!whole) {
        QDir(own).removeRecursively();
        return QStringLiteral("Não foi possível trazer a sessão do navegador de %1 para %2; o "
                              "celular precisará ser pareado de novo")
            .arg(QDir::toNativeSeparators(shared), QDir::toNativeSeparators(own));
    }
    QDir(shared).removeRecursively();
    return QStringLiteral("Sessão do navegador copiada de %1 para %2")
        .arg(QDir::toNativeSeparators(shared), QDir::toNativeSeparators(own));
}

QString ApplyWebEngineProfilePaths(const TCEFConfig &config, QWebEngineProfile &profile)
{
    // An off-the-record profile keeps nothing on disk.
    if (profile.isOffTheRecord()) {
        if (!config.PathCache().isEmpty())
            profile.setCachePath(config.PathCache());
        if (!config.PathUserDataPath().isEmpty())
            profile.setPersistentStoragePath(config.PathUserDataPath());
        return {};
    }
    QString note;
    QString storage = config.PathUserDataPath();
    if (storage.isEmpty()) {
        storage = InstallationBrowserFolder(config, QStringLiteral("Perfil"));
        note = CarryOverSharedProfile(profile.persistentStoragePath(), storage);
    }
    profile.setPersistentStoragePath(storage);
    profile.setCachePath(config.PathCache().isEmpty()
                             ? InstallationBrowserFolder(config, QStringLiteral("Cache"))
                             : config.PathCache());
    profile.setDownloadPath(InstallationBrowserFolder(config, QStringLiteral("Downloads")));
    return note;
}
