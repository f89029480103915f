// Links and windows a page opens in the real browser console: web addresses go to the desktop's
// default handler, files and other programs' addresses never do. The desktop's handlers are
// replaced by a recorder, so nothing is really opened.

#include "browser/consolewidget.h"
#include "browser/frmconsole.h"
#include "chat/parlo.h"
#include "chat/widgetparloenvironment.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Each case builds a full console around a simulated web client, makes the page open one address
// by a click on a planted link or by window.open, and checks what arrived at the desktop. The
// fixture starts the simulator, writes its address into the configuration and creates TParlo. The
// test then waits for the page, triggers the address and reads DesktopRecorder's list, which the
// page's action fills through Qt's event loop. That is why each check runs the loop first.
constexpr int kTimeoutMs = 30000;
// Long enough for a click's navigation or window to have reached the desktop.
constexpr int kQuietMs = 1500;
// The recorder takes over exactly these schemes. A new case with another scheme needs its entry
// here, or its address would go to the real desktop and the test would not see it.
const char *const kSchemes[] = {"http", "https", "file", "mailto", "pontuaro-teste"};

// Stands in for the desktop: remembers every address handed to it.
class DesktopRecorder : public QObject
{
    Q_OBJECT

public:
    // Qt finds the slot by its name at run time, so "open" must match the slot below and the class
    // needs Q_OBJECT.
    DesktopRecorder()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers are global to the process, so they are taken back before the object they point
    // to is gone.
    ~DesktopRecorder() override
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The order matters: PrintTo uses the value as an index into its names.
enum class How { ClickInNewWindow, ClickInPage, ScriptWindowOpen };

struct LinkCase
{
    How how;
    const char *url;
    // Whether the address is expected to reach the desktop.
    bool opened;
};

void PrintTo(const LinkCase &row, std::ostream *out)
{
    static const char *const names[] = {"click, new window", "click, same page", "window.open"};
    *out << names[static_cast<int>(row.how)] << ' ' << row.url;
}

class ConsoleLinksTest : public ::testing::TestWithParam<LinkCase>
{
protected:
    // The configuration takes the simulator's address, so simulator must be declared before
    // runtime; members are built in declaration order.
    ConsoleLinksTest()
        : runtime(true, {{QStringLiteral("Tparlo Comp"), QStringLiteral("Endereço Cliente Web"),
                          simulator.url(QStringLiteral("/")).toString()}})
    {
        QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")),
                    QDir(runtime.folder()).filePath(QStringLiteral("js.abr")));
        parlo = std::make_unique<TParlo>(environment, runtime.folder());
    }

    // TParlo goes first, while the recorder, the dialogs and the simulator still exist. Objects it
    // left to deleteLater are then destroyed here and do not leak into the next case.
    ~ConsoleLinksTest() override
    {
        parlo.reset();
        processDeferredDeletes();
    }

    // Gives null when the console's window is not a ConsoleWidget or holds no web view yet; the
    // test asserts on this before using the page.
    QWebEngineView *view() const
    {
        auto *window = dynamic_cast<ConsoleWidget *>(&FrmConsole->Window());
        return window ? window->browserArea()->findChild<QWebEngineView *>() : nullptr;
    }

    // Runs a script in the page and waits for its result.
    QVariant evaluate(const QString &script)
    {
        QVariant result;
        bool done = false;
        view()->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        // The result comes back through the event loop, so the wait has to run it. EXPECT is used
        // because ASSERT cannot return from a function with a value; after a timeout the result is
        // an invalid QVariant.
        EXPECT_TRUE(waitUntil([&] { return done; }, kTimeoutMs)) << script.toStdString();
        return result;
    }

    // A link over the whole page, so that a click anywhere follows it.
    void placeLink(const QString &url, bool newWindow)
    {
        // A link left from an earlier call is removed first, so the id stays unique. The
        // two-argument arg() fills both places in one pass, so a percent sign in the address is
        // not taken for a placeholder. The "100%;" in the style has no digit after the sign and
        // stays as it is.
        const QString script =
            QStringLiteral("(function () { var old = document.getElementById('teste-link');"
                           " if (old) old.remove(); var a = document.createElement('a');"
                           " a.id = 'teste-link'; a.href = %1; %2"
                           " a.textContent = 'link'; a.style.cssText = 'position:fixed;left:0;"
                           "top:0;width:100%;height:100%;z-index:2147483647;display:block;"
                           "background:#fff'; document.body.appendChild(a);"
                           " return document.getElementById('teste-link').href.length > 0; })()")
                .arg(quoted(url), newWindow ? QStringLiteral("a.target = '_blank';") : QString());
        // The script's true also tells that the link is in the document before anyone clicks.
        ASSERT_TRUE(evaluate(script).toBool());
    }

    // A person's click in the middle of the page.
    void click()
    {
        // The web view does not handle mouse input itself; the widget that does is its focus
        // proxy, and events sent to the view would miss the page.
        QWidget *target = view()->focusProxy();
        ASSERT_NE(target, nullptr);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        const QPointF global = target->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // A release carries no pressed buttons any more, unlike the press above. The page handles
        // both events later, so callers have to wait for the effect.
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    // Makes a JavaScript string literal without escaping, so the text must hold no single quote,
    // backslash or line break.
    static QString quoted(const QString &text)
    {
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }

    SimulatorProcess simulator;
    TestRuntimeConfig runtime;
    RecordingDialogs dialogs;
    // Holds on to dialogs, which is therefore declared above it.
    WidgetParloEnvironment environment{dialogs, nullptr};
    std::unique_ptr<TParlo> parlo;
    DesktopRecorder desktop;
};

TEST_P(ConsoleLinksTest, OnlyWebAddressesReachTheDesktop)
{
    parlo->FormQrCodeStart(true);
    ASSERT_TRUE(FrmConsole);
    ASSERT_NE(view(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return FrmConsole->PaginaId() >= 2; }, kTimeoutMs))
        << "the web client page has loaded";
    const QString url = QString::fromLatin1(GetParam().url);

    switch (GetParam().how) {
    case How::ClickInNewWindow:
    case How::ClickInPage:
        placeLink(url, GetParam().how == How::ClickInNewWindow);
        click();
        break;
    case How::ScriptWindowOpen:
        // The closing "true" gives the script a plain result instead of the window object that
        // window.open returns.
        evaluate(QStringLiteral("window.open(%1); true").arg(quoted(url)));
        break;
    }

    if (GetParam().opened) {
        ASSERT_TRUE(waitUntil([&] { return !desktop.opened.isEmpty(); }, kTimeoutMs));
        // Compares the whole list, so both a changed address and a second one fail.
        EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(url)});
    } else {
        // That nothing happens cannot be waited for, so the loop runs for a fixed time. The
        // message below reads first() only when the check fails, and then the list is not empty.
        runEventLoopFor(kQuietMs);
        EXPECT_TRUE(desktop.opened.isEmpty()) << desktop.opened.first().toString().toStdString();
    }
    // The wait for an opened address ends at the first one; this extra time lets a duplicate show
    // itself.
    runEventLoopFor(200);
    EXPECT_LE(desktop.opened.size(), 1) << "an address is opened once at most";
}

// Both ways of opening a window have a web address that must arrive beside addresses that must
// not. The click in the same page has only addresses that must stay away.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ConsoleLinksTest,
    ::testing::Values(LinkCase{How::ClickInNewWindow, "https://exemplo.test/promocao", true},
                      LinkCase{How::ClickInNewWindow, "file:///etc/hostname", false},
                      LinkCase{How::ClickInNewWindow, "pontuaro-teste:abrir", false},
                      LinkCase{How::ClickInPage, "pontuaro-teste:abrir", false},
                      LinkCase{How::ClickInPage, "mailto:loja@exemplo.test", false},
                      LinkCase{How::ClickInPage, "file:///etc/hostname", false},
                      LinkCase{How::ScriptWindowOpen, "https://exemplo.test/janela", true},
                      LinkCase{How::ScriptWindowOpen, "file:///etc/hostname", false},
                      LinkCase{How::ScriptWindowOpen, "pontuaro-teste:janela", false}));

} // namespace

#include "tst_consolelinks.moc"
