#pragma once

#include "common/logretention.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class IniFile;

// The runtime settings file beside the executable.
inline const QString NomeArquivoIni = QStringLiteral("ConfTParlo.ini");
// The page script file beside the executable.
inline const QString NomeArquivoParlo = QStringLiteral("js.abr");
// Where the page script is downloaded from unless the settings file names another address.
inline const QString TParloJS_JSUrlPadrao =
    QStringLiteral("https://pontuaro.example/Source/JS/js.abr");
// The chat service's web client, loaded by the browser console unless the settings file
// names another address (the demo and the tests point it at the simulator).
inline const QString FrmConsole_JS_URL = QStringLiteral("https://web.whatsapp.com/");
// The settings file's section and keys of the chat service's web client address, the page
// script's download address and the key its signature is checked against.
inline const QString SecaoConfigParlo = QStringLiteral("Tparlo Comp");
inline const QString ChaveEnderecoClienteWeb = QStringLiteral("Endereço Cliente Web");
inline const QString ChaveCaminhoJS = QStringLiteral("Caminho JS");
inline const QString ChavePublicaJS = QStringLiteral("Chave Pública JS");
// Whether the web client may be loaded from the address: https, or plain http on this
// computer only (the simulator).
bool WebClientUrlAccepted(const QUrl &url);
// Age after which the page script is fetched again.
inline constexpr int MinutosCOnsideradoObsoletooJS = 50;

// The browser runtime's configuration: reads ConfTParlo.ini beside the executable, decides
// whether this process is the program itself, records the values in effect, and holds the page
// script's path and age, the console log settings and the error flag that stops all browser
// work after a refused page script. Exactly one exists, reached through GlobalCEFApp.
class TCEFConfig
{
public:
    using Clock = std::function<QDateTime()>;

    // The settings file, the page script and the default log folder live in this folder.
    // Installs the console log's settings source, which reads whatever GlobalCEFApp points at.
    explicit TCEFConfig(QString executableFolder);
    ~TCEFConfig();
    TCEFConfig(const TCEFConfig &) = delete;
    TCEFConfig &operator=(const TCEFConfig &) = delete;

    // Reads and records the settings; true when this is the program's own process, false in a
    // browser sub-process (started with a "--type=" switch), which must end at once. Throws
    // Failure with Text_InvalidPath when a configured folder does not exist.
    bool StartMainProcess(const QStringList &arguments);

    // Whether the settings file has been opened (StartMainProcess has run).
    bool IniFileOpen() const { return FIniFIle != nullptr; }
    // Why the settings file could not be used or saved; empty when all is well. The program
    // then runs on the defaults and never overwrites the file.
    const QString &IniFileProblem() const { return FIniFileProblem; }
    // Settings that were refused at start (each replaced by its default), for the shop.
    const QStringList &SettingRefusals() const { return FSettingRefusals; }

    // Writes one text value when it differs (letter case aside) or is missing, and then sets
    // Falterdo. Nothing happens before StartMainProcess has opened the file.
    void UpdateIniFile(const QString &PSection, const QString &PKey, const QString &PValue);
    bool Alterdo() const { return Falterdo; }
    // Records now as the last page script load.
    void UpdateDateIniFile();
    // Whether more than 50 whole minutes lie between the last page script load and now, in
    // either direction.
    bool PathJsOverdue() const;

    const QString &PathJs() const { return FPathJS; }
    const QDateTime &PathJsUpdate() const { return FPathJsUpdate; }
    // The page script's download address and the Base64 Ed25519 public key its signature is
    // checked against (empty: no key, so nothing is downloaded).
    const QString &JSURL() const { return FJSURL; }
    const QString &JSPublicKey() const { return FJSPublicKey; }
    // The address of the chat service's web client: https, or plain http on this computer
    // only (the simulator). Another value is refused.
    const QString &WebClientUrl() const { return FWebClientUrl; }
    // Whether inherited remote-debugging switches may reach the browser runtime ("Remote
    // Debugging" in section "Developer"; off unless set). A debugging port hands the logged-in
    // chat session to everyone on the computer.
    bool RemoteDebugging() const { return FRemoteDebugging; }

    void SetError() { FErrorInt = true; }
    bool ErrorInt() const { return FErrorInt; }

    // Folder of the console log files, with a trailing separator; a value is reduced to its
    // folder part, which is created.
    const QString &LogConsole() const { return FLogConsole; }
    void SetLogConsole(const QString &value);
    bool LogConsoleActive() const { return FLogConsoleActive; }
    void SetLogConsoleActive(bool value);
    // Whether the console log keeps message bodies ("Log Console Bodies", off unless set);
    // otherwise it keeps their lengths and the identifiers around them.
    bool LogConsoleBodies() const { return FLogConsoleBodies; }
    void SetLogConsoleBodies(bool value) { FLogConsoleBodies = value; }
    // Days the console log files are kept (the installation's log retention).
    int LogDays() const { return FLogDays; }
    void SetLogDays(int days) { FLogDays = days; }

    // Folder and file settings of the browser runtime; empty means not set (the runtime's own
    // default). Each new value's folder part must exist (the cache's is created first).
    const QString &PathFrameworkDirPath() const { return FPathFrameworkDirPath; }
    void SetPathFrameworkDirPath(const QString &value);
    const QString &PathResourcesDirPath() const { return FPathResourcesDirPath; }
    void SetPathResourcesDirPath(const QString &value);
    const QString &PathLocalesDirPath() const { return FPathLocalesDirPath; }
    void SetPathLocalesDirPath(const QString &value);
    const QString &PathCache() const { return FPathCache; }
    void SetPathCache(const QString &value);
    const QString &PathUserDataPath() const { return FPathUserDataPath; }
    void SetPathUserDataPath(const QString &value);
    // The runtime's log file; refused (Failure) when it holds quotes or blanks, which would
    // let the value add switches of its own.
    const QString &PathLogFile() const { return FPathLogFile; }
    void SetPathLogFile(const QString &value);

    bool EnableGPU() const { return FEnableGPU; }
    void SetEnableGPU(bool value) { FEnableGPU = value; }
    // Runtime features switched off, as a comma-separated list.
    const QString &DisableFeatures() const { return FDisableFeatures; }
    void SetDisableFeatures(const QString &value) { FDisableFeatures = value; }
    // Verbose runtime log (the runtime's information level) instead of its default.
    bool LogSeverity() const { return FLogSeverity; }
    void SetLogSeverity(bool value) { FLogSeverity = value; }

    const QString &ExecutableFolder() const { return FExecutableFolder; }

    // The time source of the page script's age and of the console log.
    QDateTime Now() const { return FClock(); }
    void SetClock(Clock clock) { FClock = std::move(clock); }

    // A Chromium helper process, started with a "--type=" switch.
    static bool IsBrowserSubProcess(const QStringList &arguments);

private:
    void OpenIniFile();
    void ReadPageScriptState();
    void SetDefault(const QStringList &arguments);
    void ReadPathSettings();
    void ReadPageScriptSettings();
    void WriteBackSettings();
    void SaveIniFile();

    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &key, bool value);
    void SetCheckedPath(QString &current, const QString &value);

    QString FExecutableFolder;
    Clock FClock;
    std::unique_ptr<IniFile> FIniFIle;
    QString FIniFileProblem;
    QStringList FSettingRefusals;
    // Keys whose refused value stays in the file for the shop to mend.
    QStringList FRefusedKeys;
    bool FRemoteDebugging = false;
    bool FMainProcess = false;
    bool Falterdo = false;

    QString FPathFrameworkDirPath;
    QString FPathResourcesDirPath;
    QString FPathLocalesDirPath;
    QString FPathCache;
    QString FPathUserDataPath;
    QString FPathLogFile;
    QString FPathJS;
    bool FErrorInt = false;
    QDateTime FPathJsUpdate;
    QString FLogConsole;
    bool FLogConsoleActive = false;
    bool FLogConsoleBodies = false;
    int FLogDays = kDefaultLogDays;

    bool FEnableGPU = true;
    QString FDisableFeatures;
    bool FLogSeverity = false;
    QString FJSURL = TParloJS_JSUrlPadrao;
    QString FJSPublicKey;
    QString FWebClientUrl = FrmConsole_JS_URL;
};

// The one runtime configuration of the process. main() (and each test) points it at an object
// it owns, before anything else uses it.
extern TCEFConfig *GlobalCEFApp;
