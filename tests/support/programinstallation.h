#pragma once

#include "erp/serverconfigfile.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <tuple>
#include <utility>

class SimulatorProcess;

// The real program installed in a folder of its own, as a shop has it: the executable with its
// settings files beside it (ERP.INI, the scrambled LOJA.CFG, Pontuaro.ini, ConfTParlo.ini) and
// the page script. Started offscreen, in the shop's locale; its output is kept for the test.
class ProgramInstallation
{
public:
    static constexpr quint8 kScrambleKey = 0xA7;

    struct Settings
    {
        ServerProfile database;
        QString webClientUrl;
        int simultaneos = 20;
        int tempoInatividade = 300000;
        QString senhaADM = QStringLiteral("s3nh4x");
        int segundosMonitor = 3;
        // Further lines of Pontuaro.ini: section, key, value.
        QList<std::tuple<QString, QString, QString>> furtherSettings = {};
        // A program installed system-wide (from the package) instead of a portable copy: its
        // installation files go to the user's data folder.
        QString installedExecutable = {};
    };

    explicit ProgramInstallation(const Settings &settings);
    ~ProgramInstallation();
    ProgramInstallation(const ProgramInstallation &) = delete;
    ProgramInstallation &operator=(const ProgramInstallation &) = delete;

    QString folder() const { return m_folder; }
    // The user's own data folder (XDG_DATA_HOME) the program sees: a folder of the test's, so
    // that no test reaches the real user's files.
    QString userDataHome() const;
    // Runs as the same user as the other installation: the same user data folders.
    void shareUserWith(const ProgramInstallation &other);
    void start(const QStringList &arguments = {QStringLiteral("--start")});
    // Writes to the running program's standard input and closes it.
    void writeInput(const QByteArray &bytes);
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Starts one more copy in the same folder and environment and waits for its end: its exit
    // code (-1 when it did not end in time or crashed) and everything it printed.
    std::pair<int, QString> runAnotherCopy(const QStringList &arguments, int timeoutMs = 60000);
    // Everything the program printed so far.
    QString output();
    // Waits (events flowing) until the output holds the text.
    bool waitForOutput(const QString &text, int timeoutMs = 60000);
    // Starts the service and pairs the simulator's phone; true once the program is online.
    bool startOnline(SimulatorProcess &simulator, int timeoutMs = 60000);
    // Waits until the program has set up its orderly end on SIGTERM, which it does once its
    // window and data module exist; false when it ended or did not get there in time.
    bool waitUntilRunning(int timeoutMs = 60000);
    // Waits for an end the program reaches by itself (a command that opens no window); the
    // exit code, or -1 when it did not end in time or crashed.
    int waitForExit(int timeoutMs = 60000);
    // SIGTERM and wait for the end; the exit code, or -1 when it did not end in time.
    int terminate(int timeoutMs = 60000);
    // The browser's helper processes the program started, while it runs.
    QList<qint64> browserProcesses() const;
    // Everything the program wrote to its attendance log files so far.
    QString attendanceLog() const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_user;
    QString m_folder;
    QString m_executable;
    QProcess m_process;
    QByteArray m_output;
};
