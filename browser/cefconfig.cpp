#include "browser/cefconfig.h"

#include "browser/translatorparlo.h"
#include "common/failure.h"
#include "common/inifile.h"
#include "report/consolelog.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QtGlobal>

#include <algorithm>

TCEFConfig *GlobalCEFApp = nullptr;

namespace {

const QString kSectionInformacao = QStringLiteral("Informacao");
const QString kSectionPaths = QStringLiteral("Path Defines");
const QString &kSectionComp = SecaoConfigParlo;
const QString kKeyLastLoad = QStringLiteral("Ultima interação");
const QString &kKeyJsUrl = ChaveCaminhoJS;
const QString &kKeyJsPublicKey = ChavePublicaJS;
const QString &kKeyWebClientUrl = ChaveEnderecoClienteWeb;

const QString kDateTimeFormat = QStringLiteral("dd/MM/yy hh:mm:ss");
const QString kDefaultLastLoad = QStringLiteral("01/01/1500 05:00:00");
const QString kDefaultDisabledFeatures = QStringLiteral("NetworkService,OutOfBlinkCors");

// The console log follows whichever configuration GlobalCEFApp points at when it writes.
std::optional<ConsoleLogSettings> consoleLogSettings()
{
    if (!GlobalCEFApp)
        return std::nullopt;
    return ConsoleLogSettings{GlobalCEFApp->LogConsoleActive(), GlobalCEFApp->LogConsole(),
                              GlobalCEFApp->LogConsoleBodies(), GlobalCEFApp->LogDays(),
                              GlobalCEFApp->Now()};
}

// What the settings file records about the runtime the page script was written against.
const QString kComponentVersion = QStringLiteral("3.2.0.0");
const QString kRuntimeVersion = QStringLiteral("78.3.9.0");
const QString kChromiumVersion = QStringLiteral("78.0.3904.108");
const QString kRuntimeLibraries = QStringLiteral("libcef.dll / chrome_elf.dll");

// Everything up to and including the last path separator; empty when there is none.
QString folderPart(const QString &value)
{
    const QString path = QDir::fromNativeSeparators(value);
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withTrailingSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// An unreadable last load makes the page script count as overdue.
QDateTime unreadableLastLoad()
{
    return QDateTime(QDate(1500, 1, 1), QTime(0, 0));
}

// A value that could end a Chromium switch and start another.
bool unsafeSwitchValue(const QString &value)
{
    return std::any_of(value.begin(), value.end(), [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('\'') || c.isSpace();
    });
}

QString logFileRefusal(const QString &value)
{
    return QStringLiteral("O arquivo de log do navegador \"%1\" (Log File em %2) foi recusado: "
                          "ele não pode ter aspas nem espaços.")
        .arg(value, NomeArquivoIni);
}

bool folderExists(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// A two-digit year lies within the 100 years from 50 years before now.
int expandTwoDigitYear(int year, int currentYear)
{
    const int windowStart = currentYear - 50;
    int expanded = year + windowStart / 100 * 100;
    if (expanded < windowStart)
        expanded += 100;
    return expanded;
}

// "dd/mm/yy hh:nn:ss" as the settings file records it; four-digit years, a missing time or
// missing seconds are read too. An invalid QDateTime when the text is no such date.
QDateTime readDateTime(const QString &text, const QDateTime &now)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    int year = match.captured(3).toInt();
    if (match.captured(3).size() == 2)
        year = expandTwoDigitYear(year, now.date().year());
    const QDate date(year, match.captured(2).toInt(), match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace

bool WebClientUrlAccepted(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    const QHostAddress host(url.host());
    return scheme == QLatin1String("http") &&
           (host.isLoopback() ||
            url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
}

TCEFConfig::TCEFConfig(QString executableFolder)
    : FExecutableFolder(std::move(executableFolder))
    , FClock([] { return QDateTime::currentDateTime(); })
{
    SetConsoleLogSettingsSource(&consoleLogSettings);
}

TCEFConfig::~TCEFConfig() = default;

bool TCEFConfig::StartMainProcess(const QStringList &arguments)
{
    if (FMainProcess)
        return true;
    // Chromium's helper processes are started with "--type=..."; such a process is not the
    // program and must touch no settings.
    if (IsBrowserSubProcess(arguments))
        return false;
    // The path errors below must be readable before the component selects its language.
    if (!ParloTextsLoaded())
        TTranslatorParlo().SetTranslator(TL_Portugues_BR);

    OpenIniFile();
    ReadPageScriptState();
    SetDefault(arguments);
    WriteBackSettings();
    if (Falterdo)
        UpdateDateIniFile();
    SaveIniFile();
    FMainProcess = true;
    return true;
}

bool TCEFConfig::IsBrowserSubProcess(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--type=")))
            return true;
    }
    return false;
}

void TCEFConfig::OpenIniFile()
{
    FIniFIle = std::make_unique<IniFile>(QDir(FExecutableFolder).filePath(NomeArquivoIni));
    if (!FIniFIle->isUsable())
        FIniFileProblem = FIniFIle->errorText() +
                          QStringLiteral(". O programa segue com as configurações padrão e não "
                                         "altera esse arquivo.");
    else if (!FIniFIle->saveRefusal().isEmpty())
        FIniFileProblem = FIniFIle->saveRefusal() +
                          QStringLiteral(". O programa usa o que conseguiu ler dele e não o "
                                         "altera.");
    if (!FIniFileProblem.isEmpty())
        qWarning("%s", qPrintable(FIniFileProblem));
}

void TCEFConfig::ReadPageScriptState()
{
    const QString lastLoad = FIniFIle->value(kSectionComp, kKeyLastLoad, kDefaultLastLoad);
    FPathJS = QDir(FExecutableFolder).filePath(NomeArquivoParlo);
    FErrorInt = false;
    FPathJsUpdate = readDateTime(lastLoad, Now());
    if (!FPathJsUpdate.isValid())
        FPathJsUpdate = unreadableLastLoad();
}

void TCEFConfig::SetDefault(const QStringList &arguments)
{
    const QString programName = QFileInfo(arguments.value(0)).fileName();
    FIniFIle->setValue(kSectionInformacao, QStringLiteral("Aplicativo vinculado"),
                       QDir(FExecutableFolder).filePath(programName));
    WriteBool(kSectionInformacao, QStringLiteral("Valor True"), true);
    WriteBool(kSectionInformacao, QStringLiteral("Valor False"), false);

    SetDisableFeatures(kDefaultDisabledFeatures);
    SetEnableGPU(ReadBool(kSectionPaths, QStringLiteral("GPU"), true));
    SetLogSeverity(ReadBool(kSectionPaths, QStringLiteral("Log Severity"), false));
    SetLogConsoleActive(ReadBool(kSectionPaths, QStringLiteral("Log Console Active"), false));
    SetLogConsoleBodies(ReadBool(kSectionPaths, QStringLiteral("Log Console Bodies"), false));
    ReadPathSettings();
    if (FLogConsole.isEmpty())
        SetLogConsole(QDir(FExecutableFolder).filePath(QStringLiteral("LogTparlo")) +
                      QLatin1Char('/'));
    ReadPageScriptSettings();
}

void TCEFConfig::ReadPathSettings()
{
    const auto text = [this](const char *key) {
        return FIniFIle->value(kSectionPaths, QString::fromUtf8(key)).trimmed();
    };
    SetPathFrameworkDirPath(text("FrameWork"));
    SetPathResourcesDirPath(text("Binary"));
    SetPathLocalesDirPath(text("Locales"));
    SetPathCache(text("Cache"));
    SetPathUserDataPath(text("Data User"));
    // A value that could add switches is refused and the start goes on; a folder that does
    // not exist stops it, as for the other paths.
    const QString logFile = text("Log File");
    if (unsafeSwitchValue(logFile)) {
        FSettingRefusals << logFileRefusal(logFile);
        FRefusedKeys << QStringLiteral("Log File");
    } else {
        SetPathLogFile(logFile);
    }
    SetLogConsole(text("Log Console"));
}

void TCEFConfig::ReadPageScriptSettings()
{
    const QString url = FIniFIle->value(kSectionComp, kKeyJsUrl).trimmed();
    FJSURL = url.isEmpty() ? TParloJS_JSUrlPadrao : url;
    FJSPublicKey = FIniFIle->value(kSectionComp, kKeyJsPublicKey).trimmed();
    const QString webClient = FIniFIle->value(kSectionComp, kKeyWebClientUrl).trimmed();
    FWebClientUrl = webClient.isEmpty() ? FrmConsole_JS_URL : webClient;
    if (!WebClientUrlAccepted(QUrl(FWebClientUrl))) {
        FSettingRefusals << QStringLiteral("O endereço do cliente web \"%1\" (%2 em %3) foi "
                                           "recusado: ele precisa usar https (http só neste "
                                           "computador). Usado: %4")
                                .arg(webClient, kKeyWebClientUrl, NomeArquivoIni,
                                     FrmConsole_JS_URL);
        FWebClientUrl = FrmConsole_JS_URL;
        FRefusedKeys << kKeyWebClientUrl;
    }
    FRemoteDebugging =
        ReadBool(QStringLiteral("Developer"), QStringLiteral("Remote Debugging"), false);
}

// Records the values in effect. Only what is set is written: a folder the runtime picks by
// itself is not ours to pin, and a bare name would fail the folder check at the next start.
void TCEFConfig::WriteBackSettings()
{
    UpdateIniFile(kSectionPaths, QStringLiteral("FrameWork"), FPathFrameworkDirPath);
    UpdateIniFile(kSectionPaths, QStringLiteral("Binary"), FPathResourcesDirPath);
    UpdateIniFile(kSectionPaths, QStringLiteral("Locales"), FPathLocalesDirPath);
    UpdateIniFile(kSectionPaths, QStringLiteral("Cache"), FPathCache);
    UpdateIniFile(kSectionPaths, QStringLiteral("Data User"), FPathUserDataPath);
    if (!FRefusedKeys.contains(QStringLiteral("Log File")))
        UpdateIniFile(kSectionPaths, QStringLiteral("Log File"), FPathLogFile);
    UpdateIniFile(kSectionPaths, QStringLiteral("Log Console"), FLogConsole);
    WriteBool(kSectionPaths, QStringLiteral("GPU"), FEnableGPU);
    WriteBool(kSectionPaths, QStringLiteral("Log Severity"), FLogSeverity);
    WriteBool(kSectionPaths, QStringLiteral("Log Console Active"), FLogConsoleActive);

    UpdateIniFile(kSectionComp, QStringLiteral("TParlo Versão"), kComponentVersion);
    UpdateIniFile(kSectionComp, kKeyJsUrl, FJSURL);
    UpdateIniFile(kSectionComp, kKeyJsPublicKey, FJSPublicKey);
    if (!FRefusedKeys.contains(kKeyWebClientUrl))
        UpdateIniFile(kSectionComp, kKeyWebClientUrl, FWebClientUrl);
    UpdateIniFile(kSectionComp, QStringLiteral("CEF4 Versão"), kRuntimeVersion);
    UpdateIniFile(kSectionComp, QStringLiteral("CHROME Versão"), kChromiumVersion);
    UpdateIniFile(kSectionComp, QStringLiteral("Dlls"), kRuntimeLibraries);
}

void TCEFConfig::SaveIniFile()
{
    // A file that cannot be written back whole is left exactly as it is; the problem has been
    // reported already.
    if (!FIniFIle->saveRefusal().isEmpty())
        return;
    try {
        FIniFIle->save();
    } catch (const Failure &failure) {
        FIniFileProblem = failure.text();
        qWarning("%s", qPrintable(FIniFileProblem));
    }
}

void TCEFConfig::UpdateIniFile(const QString &PSection, const QString &PKey, const QString &PValue)
{
    if (!FIniFIle)
        return;
    if (FIniFIle->contains(PSection, PKey) &&
        FIniFIle->value(PSection, PKey).compare(PValue, Qt::CaseInsensitive) == 0)
        return;
    Falterdo = true;
    // During the start everything is saved at once at its end. Afterwards only this value's
    // line is written: the file may have been edited since the start (the settings dialog,
    // "--set"), and those edits stay.
    if (!FMainProcess || !FIniFIle->saveRefusal().isEmpty()) {
        FIniFIle->setValue(PSection, PKey, PValue);
        return;
    }
    try {
        FIniFIle->saveValueLine(PSection, PKey, PValue);
    } catch (const Failure &failure) {
        FIniFileProblem = failure.text();
        qWarning("%s", qPrintable(FIniFileProblem));
    }
}

void TCEFConfig::UpdateDateIniFile()
{
    FPathJsUpdate = Now();
    UpdateIniFile(kSectionComp, kKeyLastLoad, FPathJsUpdate.toString(kDateTimeFormat));
}

bool TCEFConfig::PathJsOverdue() const
{
    const qint64 wholeMinutes = qAbs(FPathJsUpdate.msecsTo(Now())) / 60000;
    return wholeMinutes > MinutosCOnsideradoObsoletooJS;
}

void TCEFConfig::SetLogConsole(const QString &value)
{
    const QString folder = folderPart(value);
    // A bare name has no folder to log into.
    if (folder.isEmpty()) {
        FLogConsole.clear();
        return;
    }
    FLogConsole = withTrailingSeparator(folder);
    QDir().mkpath(FLogConsole);
}

void TCEFConfig::SetLogConsoleActive(bool value)
{
    FLogConsoleActive = value;
    if (FLogConsoleActive && !FLogConsole.isEmpty())
        QDir().mkpath(FLogConsole);
}

// Takes a new value only when its folder exists; an empty value means "not set".
void TCEFConfig::SetCheckedPath(QString &current, const QString &value)
{
    if (current.compare(value, Qt::CaseInsensitive) == 0)
        return;
    if (!value.isEmpty()) {
        const QString folder = folderPart(value);
        if (!folderExists(folder))
            throw Failure(ParloFormat(Text_InvalidPath, {folder.isEmpty() ? value : folder}));
    }
    current = value;
}

void TCEFConfig::SetPathFrameworkDirPath(const QString &value)
{
    SetCheckedPath(FPathFrameworkDirPath, value);
}

void TCEFConfig::SetPathResourcesDirPath(const QString &value)
{
    SetCheckedPath(FPathResourcesDirPath, value);
}

void TCEFConfig::SetPathLocalesDirPath(const QString &value)
{
    SetCheckedPath(FPathLocalesDirPath, value);
}

void TCEFConfig::SetPathCache(const QString &value)
{
    const QString folder = folderPart(value);
    if (FPathCache.compare(value, Qt::CaseInsensitive) != 0 && !folder.isEmpty())
        QDir().mkpath(folder);
    SetCheckedPath(FPathCache, value);
}

void TCEFConfig::SetPathUserDataPath(const QString &value)
{
    SetCheckedPath(FPathUserDataPath, value);
}

void TCEFConfig::SetPathLogFile(const QString &value)
{
    if (unsafeSwitchValue(value))
        throw Failure(logFileRefusal(value));
    SetCheckedPath(FPathLogFile, value);
}

bool TCEFConfig::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    bool isNumber = false;
    const int number = FIniFIle->value(section, key).trimmed().toInt(&isNumber);
    return isNumber ? number != 0 : defaultValue;
}

void TCEFConfig::WriteBool(const QString &section, const QString &key, bool value)
{
    FIniFIle->setValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
