// Pontuaro: the loyalty chatbot. Starts the browser runtime's configuration first (a browser
// sub-process ends right there), then the main window and the ERP data module, and runs until
// the main window closes. The settings commands, the help and the version run before all that,
// without a window.

#include "app/crashreports.h"
#include "app/platform.h"
#include "app/singleinstance.h"
#include "app/unixsignals.h"
#include "browser/cefconfig.h"
#include "browser/frmconsole.h"
#include "browser/webengineruntime.h"
#include "common/failure.h"
#include "dialogue/frmprincipal.h"
#include "dialogue/privatefiles.h"
#include "dialogue/qttranslations.h"
#include "dialogue/settingsdialog.h"
#include "dialogue/startupnotices.h"
#include "dialogue/widgetdialogs.h"
#include "erp/botdao.h"
#include "erp/installationsettings.h"
#include "settings/settingscommand.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// A program installed system-wide (in a bin folder, its page script in share/pontuaro beside
// it) cannot write beside itself: each user's installation files live in the user's data
// folder, the page script copied there when missing or older than the package's. A portable
// copy keeps everything in its own folder.
QString installationFolder(const QString &executableFolder)
{
    // For /usr/bin this is /usr/bin/../share/pontuaro. Both the bin name and the packaged script
    // are required; otherwise the executable's own folder is used.
    const QDir shared(QDir(executableFolder).filePath(QStringLiteral("../share/pontuaro")));
    const QString packaged = shared.filePath(NomeArquivoParlo);
    if (QFileInfo(executableFolder).fileName() != QLatin1String("bin") ||
        !QFileInfo::exists(packaged))
        return executableFolder;
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("pontuaro"));
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    const QString script = QDir(folder).filePath(NomeArquivoParlo);
    const QFileInfo own(script);
    // A copy the user edited stays as long as its date is not older than the package's; a newer
    // package replaces it.
    if (!own.exists() || own.lastModified() < QFileInfo(packaged).lastModified()) {
        // QFile::copy does not overwrite an existing file, so the old copy has to go first. A
        // failed copy is only logged, and the start goes on.
        QFile::remove(script);
        if (!QFile::copy(packaged, script))
            qWarning("Não foi possível copiar %s para %s", qPrintable(packaged),
                     qPrintable(script));
    }
    return folder;
}

QStringList arguments(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

// Qt WebEngine also takes Chromium switches from the command line: a debugging port is opened
// only when the settings allow remote debugging.
std::vector<char *> applicationArguments(int argc, char **argv, const TCEFConfig &config)
{
    std::vector<char *> kept;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // argv[0] is kept whatever it holds, because Qt takes the first entry as the program's
        // name.
        if (i > 0 && !config.RemoteDebugging() && IsRemoteDebuggingSwitch(argument))
            qWarning("Opção de depuração remota ignorada: %s", qPrintable(argument));
        else
            kept.push_back(argv[i]);
    }
    // argv ends in a null pointer, which main leaves out of the count: three arguments with one
    // dropped give two kept plus the null, so size 3 and argc 2. The entries point into the
    // original argv; they are not copies.
    kept.push_back(nullptr);
    return kept;
}

// Shared by the parser's option and by hasOption(), which looks for it before there is a parser.
const QString kRestartOnCrash = QStringLiteral("restart-on-crash");

bool hasOption(int argc, char **argv, const QString &name)
{
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("--") + name)
            return true;
    }
    return false;
}

// Both the windowless path and the windowed one declare these same options, so neither rejects an
// option that the other accepts.
struct Options
{
    QCommandLineOption start{QStringLiteral("start"),
                             QStringLiteral("Inicia o serviço assim que a janela abre.")};
    QCommandLineOption screenshots{
        QStringLiteral("screenshots"),
        QStringLiteral("Pasta onde SIGUSR1 grava imagens da janela e do console."),
        QStringLiteral("pasta")};
    QCommandLineOption set{QStringLiteral("set"),
                           QStringLiteral("Grava uma configuração (pode repetir), como "
                                          "Servico/Simultaneos=10, e sai sem abrir a janela. "
                                          "Um valor recusado não grava nada (saída 2)."),
                           QStringLiteral("Grupo/Chave=valor")};
    QCommandLineOption restartOnCrash{
        kRestartOnCrash,
        QStringLiteral("Inicia o programa de novo quando ele para por uma falha (a entrada de "
                       "início com a sessão usa esta opção).")};
    QCommandLineOption showSettings{
        QStringLiteral("show-settings"),
        QStringLiteral("Mostra todas as configurações como Grupo/Chave=valor (senhas como ***) e "
                       "sai sem abrir a janela.")};
};

void describe(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(
        QStringLiteral("Pontuaro: o programa de fidelidade da loja no WhatsApp. Os arquivos de "
                       "configuração ficam na pasta do programa: ERP.INI, o .CFG do servidor, "
                       "ConfTParlo.ini e Pontuaro.ini; o menu Configurações e --set os alteram."
                       "\n\nConfigurações de --set e --show-settings:\n") +
        SettingsStore::keyHelp());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({options.start, options.screenshots, options.restartOnCrash, options.set,
                       options.showSettings});
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pontuaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PONTUARO_VERSION));
}

// The settings commands, the help and the version need no window, no display and no browser
// runtime, which would also rewrite its settings file at its start.
bool runsWithoutWindow(int argc, char **argv)
{
    static const QStringList options = {
        QStringLiteral("--set"),     QStringLiteral("--show-settings"),
        QStringLiteral("--help"),    QStringLiteral("-h"),
        QStringLiteral("-?"),        QStringLiteral("--help-all"),
        QStringLiteral("--version"), QStringLiteral("-v")};
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // The value may be an argument of its own or follow an equals sign, so both "--set
        // Servico/Simultaneos=10" and "--set=Servico/Simultaneos=10" have to match.
        if (options.contains(argument) || argument.startsWith(QLatin1String("--set=")))
            return true;
    }
    return false;
}

int runWithoutWindow(int argc, char **argv, const QString &folder)
{
    QCoreApplication app(argc, argv);
    nameApplication();
    QCommandLineParser parser;
    const Options options;
    describe(parser, options);
    // process() answers --help and --version itself and ends the program there, as it does on an
    // unknown option.
    parser.process(app);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    int status = 0;
    if (parser.isSet(options.set))
        status = SettingsCommand::set(folder, parser.values(options.set), in, out, err);
    // With both options given, the listing comes after the saving and shows its result. When
    // saving fails the listing is skipped, and the failure's status is returned.
    if (status == 0 && parser.isSet(options.showSettings))
        status = SettingsCommand::show(folder, out, err);
    return status;
}

// Without ERP.INI or its profile the program cannot reach the ERP: the owner sets it up before
// the data module starts. True when the settings were saved.
bool askFirstSetup(const QString &folder, UserDialogs &dialogs)
{
    qInfo("Sem ERP.INI ou sem perfil nele: abrindo as configurações");
    SettingsStore store(folder);
    SettingsDialog dialog(store, dialogs, false);
    return dialog.exec() == QDialog::Accepted;
}

// The folder is held by a copy that does not answer, or cannot be held: a copy that serves
// beside another would answer every customer twice.
int refuseSecondCopy(int argc, char **argv, const QString &problem)
{
    qCritical("%s", qPrintable(problem));
    // main has not created an application when it calls this, and a message box needs one.
    QApplication app(argc, argv);
    nameApplication();
    WidgetDialogs dialogs;
    dialogs.showMessage(problem, UserDialogs::Icon::Error);
    return 1;
}

void saveScreenshots(const QString &folder, QWidget &mainWindow)
{
    QDir().mkpath(folder);
    mainWindow.grab().save(QDir(folder).filePath(QStringLiteral("pontuaro-janela.png")));
    // The console can be absent, and its Window() may not be a widget; in either case only the
    // main window's image is saved.
    if (FrmConsole) {
        if (auto *console = dynamic_cast<QWidget *>(&FrmConsole->Window()))
            console->grab().save(QDir(folder).filePath(QStringLiteral("pontuaro-console.png")));
    }
    qInfo("Screenshots em %s", qPrintable(folder));
}

} // namespace

int main(int argc, char **argv)
{
    const QString folder = installationFolder(Platform::executableFolder(argv[0]));
    // Ahead of the lock, so that settings can be shown or saved while a copy is running in the
    // folder.
    if (runsWithoutWindow(argc, argv))
        return runWithoutWindow(argc, argv, folder);
    // The fork comes before the lock is claimed, so the supervisor holds no lock and each
    // restarted process claims the folder for itself. The supervisor gets a status of 0 or more
    // and ends here; the program's own process gets -1 and goes on.
    if (hasOption(argc, argv, kRestartOnCrash)) {
        if (const int status = Platform::superviseRestarts(); status >= 0)
            return status;
    }
    // Before the runtime's settings are rewritten: a second copy must change nothing.
    SingleInstance instance(folder);
    // A browser sub-process belongs to a copy that already holds the folder: claiming here would
    // find the lock taken and call that copy's window to the front. The instance is declared
    // before the runtime configuration and the application, so it is destroyed after them and
    // releases the folder last.
    if (!TCEFConfig::IsBrowserSubProcess(arguments(argc, argv))) {
        switch (instance.claim()) {
        case SingleInstance::Outcome::First:
            // Only the copy that holds the folder writes crash reports into it. When the report
            // folder cannot be made, the program still runs, without reports.
            if (const QString reports = CrashReports::folder(folder); !reports.isEmpty())
                Platform::installCrashReport(reports, QByteArrayLiteral(PONTUARO_VERSION));
            break;
        case SingleInstance::Outcome::AnotherRuns:
            qInfo("O Pontuaro já está aberto nesta pasta (processo %lld); a janela dele foi "
                  "trazida para a frente",
                  instance.holderPid());
            return 0;
        // Covers both a holder that did not answer and a lock file that could not be created;
        // problem() tells which.
        case SingleInstance::Outcome::Unknown:
            return refuseSecondCopy(argc, argv, instance.problem());
        }
    }
    TCEFConfig runtimeConfig(folder);
    GlobalCEFApp = &runtimeConfig;
    // A failure is kept as text because no box can be shown before the QApplication exists.
    QString startFailure;
    try {
        if (!runtimeConfig.StartMainProcess(arguments(argc, argv)))
            return 0;
        for (const QString &dropped : ApplyWebEngineEnvironment(runtimeConfig))
            qWarning("Opção de depuração remota ignorada: %s", qPrintable(dropped));
    } catch (const Failure &failure) {
        startFailure = failure.text();
    }

    // QApplication keeps a reference to appArgc and uses the array for as long as it lives, so
    // both are declared before it and outlive it.
    std::vector<char *> appArgv = applicationArguments(argc, argv, runtimeConfig);
    int appArgc = static_cast<int>(appArgv.size()) - 1;
    // Qt WebEngine needs this attribute, and it has to be set before the application object is
    // created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(appArgc, appArgv.data());
    nameApplication();

    QCommandLineParser parser;
    const Options options;
    describe(parser, options);
    // The parser sees the filtered arguments. A debugging switch dropped above does not reach it;
    // there it would be an unknown option and end the program.
    parser.process(app);

    // Before the first box: its buttons are Qt's.
    const QString translationProblem = InstallQtPortugueseTranslations();
    WidgetDialogs dialogs;
    // The result is kept until there is a window to show it in. From here on later starts are
    // answered whenever an event loop runs, the setup dialog's included, though no window is
    // raised until the callback is set.
    const bool answersLaterStarts = instance.listen();
    if (!startFailure.isEmpty()) {
        dialogs.showMessage(startFailure, UserDialogs::Icon::Error);
        return 1;
    }
    // What is found from here on needs no decision and must not hold the service in a box.
    StartupNotices notices(dialogs);
    if (!translationProblem.isEmpty())
        notices.showMessage(translationProblem, UserDialogs::Icon::Warning);
    // Reports become told here, after the return for a failed start, so a start that ends there
    // leaves them for the next one.
    for (const QString &report : CrashReports::takeUntold(CrashReports::folder(folder)))
        notices.showMessage(CrashReports::notice(report), UserDialogs::Icon::Warning);
    if (!runtimeConfig.IniFileProblem().isEmpty())
        notices.showMessage(runtimeConfig.IniFileProblem(), UserDialogs::Icon::Warning);
    for (const QString &refusal : runtimeConfig.SettingRefusals())
        notices.showMessage(refusal, UserDialogs::Icon::Warning);

    QStringList problems;
    InstallationSettings settings = InstallationSettings::load(folder, &problems);
    for (const QString &problem : problems)
        notices.showMessage(problem, UserDialogs::Icon::Warning);
    // The dialog opens only when setup is needed. Once it has saved, the settings read above are
    // out of date and are loaded again.
    if (SettingsStore::needsFirstSetup(folder) && askFirstSetup(folder, dialogs))
        settings = InstallationSettings::load(folder);

    int status = 0;
    {
        std::unique_ptr<TfrmPrincipal> window;
        try {
            window = std::make_unique<TfrmPrincipal>(dialogs, settings, folder);
        } catch (const std::exception &error) {
            dialogs.showMessage(failureText(error), UserDialogs::Icon::Error);
            return 1;
        }
        dialogs.setParent(window.get());
        // The sink refers to the local window pointer, so it has to be cleared before the window
        // is destroyed.
        notices.setSink([&window](const QString &text, UserDialogs::Icon icon) {
            window->ReportStartProblem(text, icon);
        });
        runtimeConfig.SetLogDays(settings.DiasLogs);
        const QString exposed =
            ExposedPrivateFilesWarning(ExposedPrivateFiles(folder, runtimeConfig.LogConsole()));
        if (!exposed.isEmpty())
            window->Add(exposed);
        // Built after the sink is set, so that what the data module reports through notices can
        // reach the window.
        auto dao = std::make_unique<TBotDAO>(folder, settings, notices);
        BotDAO = dao.get();
        window->AttachDataModule(*dao);

        UnixSignals signalBridge;
        // Closing the window ends exec() below, so a termination signal goes through the same
        // cleanup as an ordinary close.
        signalBridge.onTerminate = [&window] {
            window->CloseWithoutAsking();
        };
        const QString screenshotFolder = parser.value(options.screenshots);
        // Without --screenshots the folder is empty and the signal saves nothing.
        signalBridge.onScreenshot = [&window, screenshotFolder] {
            if (!screenshotFolder.isEmpty())
                saveScreenshots(screenshotFolder, *window);
        };

        if (!answersLaterStarts)
            window->Add(instance.problem());
        instance.onActivationRequested = [&window] {
            window->BringToFront(QStringLiteral("Outra cópia do Pontuaro foi aberta nesta pasta; "
                                                "esta continua atendendo e veio para a frente"));
        };

        window->show();
        // A zero timer fires once exec() runs, so the service starts after the window is shown and
        // not in the middle of this setup.
        if (parser.isSet(options.start))
            QTimer::singleShot(0, window.get(), &TfrmPrincipal::SpeedButton1Click);
        status = QApplication::exec();

        // Both callbacks refer to window and their owners outlive it, so they are emptied first;
        // called after the reset, they would go through a null pointer.
        instance.onActivationRequested = nullptr;
        notices.setSink(nullptr);
        // The data module is declared after the window, so at the end of the block it would be
        // destroyed first. Resetting the window here reverses that: the window goes while the
        // module attached to it still exists.
        window.reset();
        // The module itself goes at the closing brace; clearing the global first keeps it from
        // pointing to a destroyed object.
        BotDAO = nullptr;
    }
    GlobalCEFApp = nullptr;
    return status;
}
