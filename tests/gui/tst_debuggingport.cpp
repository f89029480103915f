#include "browser/cefconfig.h"
#include "browser/webengineruntime.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <optional>

// Qt WebEngine reads its switches once per process, so this test has an executable of its own:
// it starts the real browser runtime with every way a debugging port used to get in. Built a
// second time with PONTUARO_DEVELOPER_DEBUGGING, the developer setting lets the inherited
// variable through and its port opens: the check below does see an open port.
namespace {

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool portOpen(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(3000);
}

TEST(DebuggingPortTest, ALogFileWithAQuoteAndInheritedSwitchesOpenNoPort)
{
    QTemporaryDir dir;
    const quint16 fromLogFile = freePort();
    const quint16 fromFlags = freePort();
    const quint16 fromVariable = freePort();
    QFile ini(dir.filePath(QStringLiteral("ConfTParlo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Path Defines]\nLog File=%1/a\" \"--remote-debugging-port=%2\n")
                  .arg(dir.path())
                  .arg(fromLogFile)
                  .toUtf8());
#ifdef PONTUARO_DEVELOPER_DEBUGGING
    ini.write("[Developer]\nRemote Debugging=1\n");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
#else
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QByteArray("--remote-debugging-port=") + QByteArray::number(fromFlags));
#endif
    ini.close();
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray::number(fromVariable));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdg-data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdg-cache"))));
    TCEFConfig runtime(dir.path());
    ASSERT_TRUE(runtime.StartMainProcess({QStringLiteral("pontuaro")}));
    EXPECT_EQ(runtime.SettingRefusals().size(), 1);
    ApplyWebEngineEnvironment(runtime);

    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    std::optional<bool> loaded;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = ok; });
    page.setHtml(QStringLiteral("<p>pontuaro</p>"));
    QDeadlineTimer deadline(60000);
    while (!loaded && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_TRUE(loaded.has_value()) << "no page load";

    EXPECT_FALSE(portOpen(fromLogFile));
    EXPECT_FALSE(portOpen(fromFlags));
#ifdef PONTUARO_DEVELOPER_DEBUGGING
    EXPECT_TRUE(portOpen(fromVariable));
#else
    EXPECT_FALSE(portOpen(fromVariable));
#endif
}

} // namespace
