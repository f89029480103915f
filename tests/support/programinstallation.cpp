/*
 * Lays out a runnable copy of the program's files, starts the program as a child process and lets
 * a test watch and end it. The constructor prepares the files and the environment but starts
 * nothing; start() or startOnline() does that. Output collects in m_output, both from the
 * readyRead handler and from output(), and the text waits search it. Whether the program is ready,
 * and which helper processes it has, is read from /proc, so this works on Linux only.
 */
#include "tests/support/programinstallation.h"

#include "common/inifile.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <stdexcept>

#ifndef PONTUARO_EXECUTABLE
#error "PONTUARO_EXECUTABLE must name the built program"
#endif

namespace {

// Owner-only, as a shop's files should be: the program warns about others.
void writeIni(const QString &path, const QList<std::tuple<QString, QString, QString>> &entries)
{
    IniFile ini(path);
    ini.setOwnerOnly(true);
    for (const auto &[section, key, value] : entries)
        ini.setValue(section, key, value);
    ini.save();
}

// The parent of a process, from /proc; 0 when it cannot be read.
qint64 parentOf(qint64 pid)
{
    // A process may end between being listed and being read; it then counts as having no parent.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For example "PPid:\t1234" loses its five-character label, then the tab, and gives 1234.
        if (line.startsWith("PPid:"))
            return line.mid(5).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

ProgramInstallation::ProgramInstallation(const Settings &settings)
{
    // An empty installedExecutable selects the portable layout, with program and settings in one
    // folder.
    if (settings.installedExecutable.isEmpty()) {
        m_folder = m_dir.path();
        m_executable = QDir(folder()).filePath(QStringLiteral("pontuaro"));
        // QFile::copy carries the permissions over, so the copy stays executable.
        if (!QFile::copy(QStringLiteral(PONTUARO_EXECUTABLE), m_executable))
            throw std::runtime_error("cannot copy the program");
        QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")),
                    QDir(folder()).filePath(QStringLiteral("js.abr")));
    } else {
        // The package's program brings its page script; the settings are the user's.
        m_executable = settings.installedExecutable;
        // Has to be the "pontuaro" folder inside the XDG_DATA_HOME set below, since m_user's
        // "data" is what the program sees as the user's data folder.
        m_folder = QDir(m_user.path()).filePath(QStringLiteral("data/pontuaro"));
        QDir().mkpath(m_folder);
    }
    // The key used here and the ChaveCFG entry below must agree; 0xA7 is written there as 167.
    ServerConfigFile::write(QDir(folder()).filePath(QStringLiteral("LOJA.CFG")), settings.database,
                            kScrambleKey);
    writeWholeFile(QDir(folder()).filePath(QStringLiteral("ERP.INI")),
                   "[SERVIDOR]\r\nSERVIDOR LOGADO=LOJA\r\n[ATUALIZADOR]\r\nCNPJ=\r\n");
    QList<std::tuple<QString, QString, QString>> installation{
        {QStringLiteral("Servico"), QStringLiteral("Simultaneos"),
         QString::number(settings.simultaneos)},
        {QStringLiteral("Servico"), QStringLiteral("TempoInatividade"),
         QString::number(settings.tempoInatividade)},
        {QStringLiteral("Servico"), QStringLiteral("SenhaADM"), settings.senhaADM},
        {QStringLiteral("Servico"), QStringLiteral("SegundosMonitor"),
         QString::number(settings.segundosMonitor)},
        {QStringLiteral("ERP"), QStringLiteral("ChaveCFG"), QString::number(kScrambleKey)}};
    // Added at the end, so writeIni sets them after the standard entries.
    installation.append(settings.furtherSettings);
    writeIni(QDir(folder()).filePath(QStringLiteral("Pontuaro.ini")), installation);
    writeIni(QDir(folder()).filePath(QStringLiteral("ConfTParlo.ini")),
             {{QStringLiteral("Tparlo Comp"), QStringLiteral("Endereço Cliente Web"),
               settings.webClientUrl}});

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
    // LC_ALL takes precedence over LANG, so one inherited from the test's environment would undo
    // the locale set above.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QDir(m_user.path()).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                       QDir(m_user.path()).filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QDir(m_user.path()).filePath(QStringLiteral("config")));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(folder());
    // readAll takes bytes out of the process's buffer, so this handler and output() never add the
    // same bytes twice.
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
}

ProgramInstallation::~ProgramInstallation()
{
    // m_output is destroyed before m_process, whose handler appends to it, and the folders go
    // last. The program therefore has to be over before the members are destroyed.
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

// Read from the process environment, so after shareUserWith() it names the other installation's
// folder.
QString ProgramInstallation::userDataHome() const
{
    return m_process.processEnvironment().value(QStringLiteral("XDG_DATA_HOME"));
}

// Affects only processes started afterwards, so call it before start(). The folders still belong
// to `other`, which removes them when it is destroyed; folder() and the settings in it stay this
// installation's own.
void ProgramInstallation::shareUserWith(const ProgramInstallation &other)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString key = QString::fromLatin1(name);
        environment.insert(key, other.m_process.processEnvironment().value(key));
    }
    m_process.setProcessEnvironment(environment);
}

void ProgramInstallation::start(const QStringList &arguments)
{
    m_process.start(m_executable, arguments);
    // Tells only that the process was launched; waitUntilRunning() or waitForOutput() tell when it
    // is usable.
    if (!m_process.waitForStarted(30000))
        throw std::runtime_error("the program did not start");
}

// Uses a process of its own, so m_process and m_output keep belonging to the first copy.
std::pair<int, QString> ProgramInstallation::runAnotherCopy(const QStringList &arguments,
                                                            int timeoutMs)
{
    QProcess other;
    other.setProcessEnvironment(m_process.processEnvironment());
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.setWorkingDirectory(folder());
    QByteArray printed;
    QObject::connect(&other, &QProcess::readyRead, [&] { printed += other.readAll(); });
    other.start(m_executable, arguments);
    if (!other.waitForStarted(30000))
        throw std::runtime_error("the other copy did not start");
    const bool ended = waitUntil([&] { return other.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        other.kill();
        other.waitForFinished(10000);
    }
    printed += other.readAll();
    // An exit with code 3 gives 3; a crash, or the kill above after a timeout, gives -1.
    const int status = ended && other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
    return {status, QString::fromUtf8(printed)};
}

// The bytes are kept raw and decoded as a whole each time, so a character split between two reads,
// such as the two bytes of "ç", still comes out right.
QString ProgramInstallation::output()
{
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

// A refused pairing returns false without waiting for the status line. timeoutMs limits only that
// wait.
bool ProgramInstallation::startOnline(SimulatorProcess &simulator, int timeoutMs)
{
    start();
    return simulator.post(QStringLiteral("/api/pair")).status == 200 &&
           waitForOutput(QStringLiteral("Status: ONLINE"), timeoutMs);
}

// Searches everything since construction, so text from an earlier start also matches.
bool ProgramInstallation::waitForOutput(const QString &text, int timeoutMs)
{
    return waitUntil([&] { return output().contains(text); }, timeoutMs);
}

// A launched process that has no SIGTERM handler yet would simply be killed by the signal, so
// tests need this before terminate() to see an orderly exit code.
bool ProgramInstallation::waitUntilRunning(int timeoutMs)
{
    const auto catchesTermination = [this] {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!running() || !status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // SigCgt is a hexadecimal mask of the caught signals, with signal n at bit n-1.
            // SIGTERM is 15, so bit 14 counts: 0000000180004000 shifted right by 14 ends in a 1
            // bit, which means caught.
            if (line.startsWith("SigCgt:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        }
        return false;
    };
    // The wait stops early if the program ends; the last running() turns that case into false.
    return waitUntil([&] { return catchesTermination() || !running(); }, timeoutMs) && running();
}

// A timeout leaves the program running.
int ProgramInstallation::waitForExit(int timeoutMs)
{
    if (!waitUntil([&] { return !running(); }, timeoutMs))
        return -1;
    // Collects what was printed just before the end.
    output();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int ProgramInstallation::terminate(int timeoutMs)
{
    // Needed before the signal: pid() is 0 for an ended process, and kill with 0 would signal the
    // test's own process group.
    if (!running())
        return m_process.exitCode();
    ::kill(static_cast<pid_t>(pid()), SIGTERM);
    if (!waitUntil([&] { return !running(); }, timeoutMs))
        return -1;
    output();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// Works by ancestry up to three levels: with program 100, the chain 110, 120, 130 below it is
// found, but a child of 130 is not. The program must be running, because pid() is otherwise 0, the
// same value parentOf gives for an unreadable process.
QList<qint64> ProgramInstallation::browserProcesses() const
{
    QList<qint64> found;
    const qint64 program = pid();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 candidate = entry.toLongLong(&isNumber);
        // /proc also holds entries that are not processes, such as "sys".
        if (!isNumber || candidate == program)
            continue;
        // Qt WebEngine's helpers are children of the program, or of its zygote.
        const qint64 parent = parentOf(candidate);
        if (parent == program || (parent && parentOf(parent) == program) ||
            (parent && parentOf(parent) && parentOf(parentOf(parent)) == program))
            found.append(candidate);
    }
    return found;
}

// Joins the files in name order; without any file the text is empty.
QString ProgramInstallation::attendanceLog() const
{
    QString text;
    const QDir dir(folder());
    for (const QString &name :
         dir.entryList({QStringLiteral("Atendimentos*.log")}, QDir::Files, QDir::Name))
        text += QString::fromUtf8(readWholeFile(dir.filePath(name)));
    return text;
}

void ProgramInstallation::writeInput(const QByteArray &bytes)
{
    m_process.write(bytes);
    // Takes effect once the written bytes are delivered; the program then reads end of file. Input
    // can thus be given only once per start.
    m_process.closeWriteChannel();
}
