/*
 * Checks how a TCEFConfig's settings become Chromium switches, environment variables and profile
 * folders, and in one test that they take effect in a running browser. That test sets the
 * environment and redirects standard error before it makes a profile, then loads a page and polls
 * the captured log for the page's console line. The other tests compare switch lists, variables
 * and paths directly. The environment belongs to the whole process, so tests that change it hold a
 * guard object that restores a fixed list of variables when the test ends.
 */
#include "browser/cefconfig.h"
#include "browser/webengineruntime.h"
#include "common/failure.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The array's size also sizes the saved values in SavedEnvironment, so a name added here is saved
// and restored with no other change. Raise the count along with it: too many names do not compile,
// and too few leave null pointers that the loops would pass on.
constexpr std::array<const char *, 5> kVariables = {
    "QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_LOCALES_PATH", "QTWEBENGINE_RESOURCES_PATH",
    "XDG_DATA_HOME", "XDG_CACHE_HOME"};

// Puts the Qt WebEngine variables back as they were, so that no test leaks its settings into
// the browser runtime of the others.
class SavedEnvironment
{
public:
    SavedEnvironment()
    {
        // A variable that is set but empty is stored as an empty value, while an unset one leaves
        // its slot without a value. The destructor needs that difference to choose between setting
        // and unsetting.
        for (std::size_t i = 0; i < kVariables.size(); ++i)
            if (qEnvironmentVariableIsSet(kVariables[i]))
                m_values[i] = qgetenv(kVariables[i]);
    }
    ~SavedEnvironment()
    {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (m_values[i])
                qputenv(kVariables[i], *m_values[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }
    SavedEnvironment(const SavedEnvironment &) = delete;
    SavedEnvironment &operator=(const SavedEnvironment &) = delete;

private:
    std::array<std::optional<QByteArray>, kVariables.size()> m_values;
};

class WebEngineRuntimeTest : public ::testing::Test
{
protected:
    // A folder of the test, created.
    QString folder(const QString &name) const
    {
        // An existing folder is no error for mkpath, so a test may ask for the same name twice.
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Must stay declared before config, whose initializer calls dir.path(); members are built in
    // the order of declaration.
    QTemporaryDir dir;
    TCEFConfig config{dir.path()};
};

// Chromium keeps writing into a profile's folders for a while after the profile is gone, until
// the application ends; so the browser's folders are removed only at exit.
const QTemporaryDir &browserFolders()
{
    static const QTemporaryDir folders;
    return folders;
}

// Sends this process's standard error, which Chromium logs to, into a file while it lives.
class StandardErrorCapture
{
public:
    // Works on the file descriptor rather than the stdio stream, so that output written straight
    // to descriptor 2 is caught too. Text still buffered in stderr is flushed first and goes to
    // the old target. After dup2, descriptor 2 keeps the file open by itself, so the extra
    // descriptor can be closed.
    explicit StandardErrorCapture(QString path)
        : m_path(std::move(path))
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int file =
            ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StandardErrorCapture()
    {
        // Flushed before the descriptor is switched back, so that buffered text still lands in the
        // file.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    // A copy would close the same saved descriptor a second time.
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // Reads the whole file anew at each call, so a caller can poll it while the log grows. A file
    // that can't be opened reads as empty text.
    QByteArray text() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_path;
    int m_saved = -1;
};

// Runs the event loop until `done` holds or the deadline passes.
bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    // The condition is tested before the first wait, so one that already holds returns without
    // running the event loop. Each round then runs events for about 20 ms, which lets signals
    // arrive between tests. The last call to done() counts a condition that came true in the final
    // round, even if the deadline has passed by then.
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Qt WebEngine reads its environment once, when the first profile is made, so this is the one
// test of this program that starts the browser runtime.
TEST_F(WebEngineRuntimeTest, SettingsReachTheBrowserRuntime)
{
    // Declared first so that it is destroyed last, after the page, the profile and the log capture
    // are gone.
    const SavedEnvironment saved;
    const QDir browser(browserFolders().path());
    qputenv("XDG_DATA_HOME", QFile::encodeName(browser.filePath(QStringLiteral("xdg-data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(browser.filePath(QStringLiteral("xdg-cache"))));
    TCEFConfig runtime(browser.path());
    // Turns on the logging switches. Without them the console line awaited at the end would not be
    // logged.
    runtime.SetLogSeverity(true);
    runtime.SetPathCache(browser.filePath(QStringLiteral("perfil/cache")));
    runtime.SetPathUserDataPath(browser.filePath(QStringLiteral("perfil/dados")));
    ApplyWebEngineEnvironment(runtime);
    const StandardErrorCapture chromiumLog(browser.filePath(QStringLiteral("stderr.log")));

    QWebEngineProfile profile(QStringLiteral("pontuaro-teste"));
    ApplyWebEngineProfilePaths(runtime, profile);
    EXPECT_EQ(profile.cachePath(), runtime.PathCache());
    EXPECT_EQ(profile.persistentStoragePath(), runtime.PathUserDataPath());

    // Declared after the profile, so it is destroyed before it; Qt WebEngine requires a page to go
    // before its profile.
    QWebEnginePage page(&profile);
    std::optional<bool> loaded;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = ok; });
    page.setHtml(QStringLiteral("<script>console.log('pontuaro-registro')</script>"));

    // An assertion rather than an expectation, because the next line reads the optional, which
    // holds no value if the load never finished.
    ASSERT_TRUE(waitFor([&loaded] { return loaded.has_value(); }, 60000)) << "no page load";
    EXPECT_TRUE(*loaded);
    // Console lines are logged at Chromium's information level only.
    EXPECT_TRUE(
        waitFor([&chromiumLog] { return chromiumLog.text().contains("pontuaro-registro"); }, 10000))
        << chromiumLog.text().toStdString();
}

// The lists are compared in order as well as in content. A separate object tests logging alone, so
// that config still has its default settings when the combined case begins. The folder with a
// blank in its name is created before the call that must throw, so a missing folder can't be the
// cause.
TEST_F(WebEngineRuntimeTest, SwitchesFollowTheSettings)
{
    EXPECT_TRUE(WebEngineChromiumSwitches(config).isEmpty());

    TCEFConfig verboseOnly(dir.path());
    verboseOnly.SetLogSeverity(true);
    EXPECT_EQ(WebEngineChromiumSwitches(verboseOnly),
              QStringList({QStringLiteral("--enable-logging"), QStringLiteral("--log-level=0")}));

    config.SetEnableGPU(false);
    config.SetLogSeverity(true);
    config.SetPathLogFile(folder(QStringLiteral("logs")) + QStringLiteral("/chromium.log"));
    EXPECT_EQ(WebEngineChromiumSwitches(config),
              QStringList({QStringLiteral("--disable-gpu"), QStringLiteral("--enable-logging"),
                           QStringLiteral("--log-file=") +
                               dir.filePath(QStringLiteral("logs/chromium.log")),
                           QStringLiteral("--log-level=0")}));

    // A blank or quote in the name is refused by the setting, so it never reaches a switch.
    EXPECT_THROW(
        config.SetPathLogFile(folder(QStringLiteral("com espaço")) + QStringLiteral("/c.log")),
        Failure);
}

TEST_F(WebEngineRuntimeTest, EnvironmentGetsOnlyWhatIsSet)
{
    const SavedEnvironment saved;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    qunsetenv("QTWEBENGINE_LOCALES_PATH");
    qunsetenv("QTWEBENGINE_RESOURCES_PATH");

    // With default settings the inherited flags stay as they are and the unset path variables stay
    // unset.
    ApplyWebEngineEnvironment(config);
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--no-sandbox"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_LOCALES_PATH"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_RESOURCES_PATH"));

    config.SetEnableGPU(false);
    config.SetPathLocalesDirPath(folder(QStringLiteral("runtime")) + QStringLiteral("/locales"));
    config.SetPathResourcesDirPath(folder(QStringLiteral("runtime")) + QLatin1Char('/'));
    // New switches are appended to the flags already there: "--no-sandbox" becomes "--no-sandbox
    // --disable-gpu". The paths are compared with what the settings return, not with the text
    // passed in.
    ApplyWebEngineEnvironment(config);
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--no-sandbox --disable-gpu"));
    EXPECT_EQ(qEnvironmentVariable("QTWEBENGINE_LOCALES_PATH"), config.PathLocalesDirPath());
    EXPECT_EQ(qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH"), config.PathResourcesDirPath());
}

TEST_F(WebEngineRuntimeTest, InheritedRemoteDebuggingIsDroppedUnlessTheSettingsAsk)
{
    const SavedEnvironment saved;
    // The last argument hides a debugging switch inside a quoted value, after a blank. The
    // expected result keeps "--no-sandbox" alone, so that whole argument has to go, not just the
    // part that names the switch.
    const QByteArray inherited =
        "--no-sandbox --remote-debugging-port=9222 --remote-debugging-pipe "
        "--x=\"a --remote-debugging-address=0.0.0.0\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", inherited);
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "9223");

    const QStringList dropped = ApplyWebEngineEnvironment(config);

    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--no-sandbox"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
    // Four entries: the port switch, the pipe switch, the quoted argument and the separate
    // variable.
    EXPECT_EQ(dropped.size(), 4);

    QFile ini(dir.filePath(QStringLiteral("ConfTParlo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Developer]\nRemote Debugging=1\n");
    // Closing writes the buffered text to disk, so that the settings object made next can find it.
    ini.close();
    TCEFConfig developer(dir.path());
    ASSERT_TRUE(developer.StartMainProcess({QStringLiteral("pontuaro")}));
    // Set again because the first call removed them. With remote debugging enabled in the settings
    // file, the same input must come through unchanged, quotes included, and nothing is reported
    // as dropped.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", inherited);
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "9223");

    EXPECT_TRUE(ApplyWebEngineEnvironment(developer).isEmpty());
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), inherited);
    EXPECT_EQ(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING"), QByteArray("9223"));
}

TEST_F(WebEngineRuntimeTest, ProfileKeepsItsOwnFoldersWhenNoneAreSet)
{
    QWebEngineProfile profile;
    // The expected paths are read from the profile itself before the call, so the test doesn't
    // depend on where Qt puts them.
    const QString cache = profile.cachePath();
    const QString storage = profile.persistentStoragePath();

    ApplyWebEngineProfilePaths(config, profile);

    EXPECT_EQ(profile.cachePath(), cache);
    EXPECT_EQ(profile.persistentStoragePath(), storage);
}

} // namespace
