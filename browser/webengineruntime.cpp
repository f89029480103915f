#include "browser/webengineruntime.h"

#include "browser/cefconfig.h"

#include <QWebEngineProfile>

// The disabled features of the configuration ("NetworkService,OutOfBlinkCors") are not passed
// on: the Chromium of Qt WebEngine 6 has neither feature any more (both became permanent and
// their switches were removed), and Chromium ignores feature names it does not know.

namespace {

// Qt WebEngine splits its switches variable at blanks outside double quotes.
QString quotedSwitch(const QString &name, const QString &value)
{
    if (value.contains(QLatin1Char(' ')))
        return QStringLiteral("%1=\"%2\"").arg(name, value);
    return QStringLiteral("%1=%2").arg(name, value);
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
    if (!config.PathLogFile().isEmpty())
        switches << quotedSwitch(QStringLiteral("--log-file"), config.PathLogFile());
    // Chromium's information level, the runtime's verbose severity.
    if (config.LogSeverity())
        switches << QStringLiteral("--log-level=0");
    return switches;
}

void ApplyWebEngineEnvironment(const TCEFConfig &config)
{
    const QStringList switches = WebEngineChromiumSwitches(config);
    if (!switches.isEmpty()) {
        QStringList flags = {qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").trimmed()};
        flags.removeAll(QString());
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                (flags + switches).join(QLatin1Char(' ')).toLocal8Bit());
    }
    setEnvironmentWhenSet("QTWEBENGINE_LOCALES_PATH", config.PathLocalesDirPath());
    setEnvironmentWhenSet("QTWEBENGINE_RESOURCES_PATH", config.PathResourcesDirPath());
}

void ApplyWebEngineProfilePaths(const TCEFConfig &config, QWebEngineProfile &profile)
{
    if (!config.PathCache().isEmpty())
        profile.setCachePath(config.PathCache());
    if (!config.PathUserDataPath().isEmpty())
        profile.setPersistentStoragePath(config.PathUserDataPath());
}
