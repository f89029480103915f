// Pontuaro: the loyalty chatbot. Starts the browser runtime's configuration first (a browser
// sub-process ends right there), then the main window and the ERP data module, and runs until
// the main window closes.

#include "app/unixsignals.h"
#include "browser/cefconfig.h"
#include "browser/frmconsole.h"
#include "browser/webengineruntime.h"
#include "common/failure.h"
#include "dialogue/frmprincipal.h"
#include "dialogue/privatefiles.h"
#include "dialogue/widgetdialogs.h"
#include "erp/botdao.h"
#include "erp/installationsettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// The folder of the running executable; QCoreApplication cannot tell before it exists.
QString executableFolder(const char *argv0)
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.isEmpty() ? QString::fromLocal8Bit(argv0) : self).absolutePath();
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
        if (i > 0 && !config.RemoteDebugging() && IsRemoteDebuggingSwitch(argument))
            qWarning("Opção de depuração remota ignorada: %s", qPrintable(argument));
        else
            kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

void saveScreenshots(const QString &folder, QWidget &mainWindow)
{
    QDir().mkpath(folder);
    mainWindow.grab().save(QDir(folder).filePath(QStringLiteral("pontuaro-janela.png")));
    if (FrmConsole) {
        if (auto *console = dynamic_cast<QWidget *>(&FrmConsole->Window()))
            console->grab().save(QDir(folder).filePath(QStringLiteral("pontuaro-console.png")));
    }
    qInfo("Screenshots em %s", qPrintable(folder));
}

} // namespace

int main(int argc, char **argv)
{
    const QString folder = executableFolder(argv[0]);
    TCEFConfig runtimeConfig(folder);
    GlobalCEFApp = &runtimeConfig;
    QString startFailure;
    try {
        if (!runtimeConfig.StartMainProcess(arguments(argc, argv)))
            return 0;
        for (const QString &dropped : ApplyWebEngineEnvironment(runtimeConfig))
            qWarning("Opção de depuração remota ignorada: %s", qPrintable(dropped));
    } catch (const Failure &failure) {
        startFailure = failure.text();
    }

    std::vector<char *> appArgv = applicationArguments(argc, argv, runtimeConfig);
    int appArgc = static_cast<int>(appArgv.size()) - 1;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(appArgc, appArgv.data());
    QApplication::setApplicationName(QStringLiteral("Pontuaro"));
    QApplication::setApplicationVersion(QStringLiteral(PONTUARO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Pontuaro: o programa de fidelidade da loja no WhatsApp. Os arquivos de configuração "
        "ficam na pasta do programa: ERP.INI, o .CFG do servidor, ConfTParlo.ini e Pontuaro.ini."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption start(QStringLiteral("start"),
                                   QStringLiteral("Inicia o serviço assim que a janela abre."));
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral("Pasta onde SIGUSR1 grava imagens da janela e do console."),
        QStringLiteral("pasta"));
    parser.addOptions({start, screenshots});
    parser.process(app);

    WidgetDialogs dialogs;
    if (!startFailure.isEmpty()) {
        dialogs.showMessage(startFailure, UserDialogs::Icon::Error);
        return 1;
    }
    if (!runtimeConfig.IniFileProblem().isEmpty())
        dialogs.showMessage(runtimeConfig.IniFileProblem(), UserDialogs::Icon::Warning);
    for (const QString &refusal : runtimeConfig.SettingRefusals())
        dialogs.showMessage(refusal, UserDialogs::Icon::Warning);

    QStringList problems;
    const InstallationSettings settings = InstallationSettings::load(folder, &problems);
    for (const QString &problem : problems)
        dialogs.showMessage(problem, UserDialogs::Icon::Warning);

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
        runtimeConfig.SetLogDays(settings.DiasLogs);
        const QString exposed =
            ExposedPrivateFilesWarning(ExposedPrivateFiles(folder, runtimeConfig.LogConsole()));
        if (!exposed.isEmpty())
            window->Add(exposed);
        auto dao = std::make_unique<TBotDAO>(folder, settings, dialogs);
        BotDAO = dao.get();
        window->AttachDataModule(*dao);

        UnixSignals signalBridge;
        signalBridge.onTerminate = [&window] {
            window->CloseWithoutAsking();
        };
        const QString screenshotFolder = parser.value(screenshots);
        signalBridge.onScreenshot = [&window, screenshotFolder] {
            if (!screenshotFolder.isEmpty())
                saveScreenshots(screenshotFolder, *window);
        };

        window->show();
        if (parser.isSet(start))
            QTimer::singleShot(0, window.get(), &TfrmPrincipal::SpeedButton1Click);
        status = QApplication::exec();

        window.reset();
        BotDAO = nullptr;
    }
    GlobalCEFApp = nullptr;
    return status;
}
