// The web client's page as the program meets it in the real browser (Qt WebEngine on the
// simulator): the program's commands run only in documents of the web client's origin, and the
// web client's own code cannot read the console's mark out of what the program places there.

#include "browser/consolewidget.h"
#include "browser/frmconsole.h"
#include "browser/webenginebrowser.h"
#include "chat/parlo.h"
#include "chat/widgetparloenvironment.h"
#include "report/qrcoderecords.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr int kTimeoutMs = 30000;
const QString kAna = QStringLiteral("5511987654321@c.us");

// What a document that is not the web client's would do with the program's send command: say
// that it ran there.
const QString kCommandMarker = QStringLiteral("COMANDO FORA DO CLIENTE WEB");
const QString kMarkCommandsHere =
    QStringLiteral("window.Store = {WapQuery: {sendChatstateComposing: function () {"
                   " console.log('%1 ' + location.protocol); }}};"
                   " window.WAPI = {sendMessageToID: function () {"
                   " console.log('%1 ' + location.protocol); }};")
        .arg(kCommandMarker);

// The web client's own code, sloppy as much page code is, placed into every document of the
// console's page once it is ready. It replaces the page functions the program's scripts call
// (the web client's modules, JSON.stringify, the pairing code's canvas) by ones that keep what
// they can reach: their arguments, the callers above them (`f.caller`,
// `arguments.callee.caller`) with their texts and arguments, and the functions and receivers
// of the stack frames. It also offers a value that does the same whenever the program's code
// touches it.
const QString kWebClientProbe = QStringLiteral(R"js(
(function webClientProbe() {
  var found = new Set();
  var calls = {};
  var busy = false;

  function keep(value, depth, seen) {
    if (value === null || value === undefined || depth > 4) return;
    if (typeof value === 'string') { found.add(value); return; }
    if (typeof value !== 'object' && typeof value !== 'function') return;
    if (value === window || value instanceof Node || seen.has(value)) return;
    seen.add(value);
    if (typeof value === 'function') {
      found.add(Function.prototype.toString.call(value));
      try { keep(value.arguments, depth + 1, seen); } catch (error) {}
    }
    var names = [];
    try { names = Object.getOwnPropertyNames(value); } catch (error) {}
    names.forEach(function (name) {
      if (name === 'caller' || name === 'arguments' || name === 'callee') return;
      try { keep(value[name], depth + 1, seen); } catch (error) {}
    });
  }

  function climb(fn) {
    for (var depth = 0; typeof fn === 'function' && depth < 32; ++depth) {
      keep(fn, 0, new Set());
      try { fn = fn.caller; } catch (error) { return; }
    }
  }

  function frames() {
    var saved = Error.prepareStackTrace;
    var sites = [];
    Error.prepareStackTrace = function (error, callSites) { return callSites; };
    try { sites = new Error().stack; } finally { Error.prepareStackTrace = saved; }
    sites.forEach(function (site) {
      keep(site.getFunction(), 0, new Set());
      keep(site.getThis(), 0, new Set());
    });
  }

  function watch(name, caller, args) {
    if (busy) return;
    busy = true;
    try {
      calls[name] = (calls[name] || 0) + 1;
      climb(caller);
      keep(args, 0, new Set());
      frames();
    } finally {
      busy = false;
    }
  }

  function probe(name, original) {
    return function probed() {
      watch(name, arguments.callee.caller, arguments);
      return original.apply(this, arguments);
    };
  }

  function replace(owner, key, name) {
    try { owner[key] = probe(name, owner[key]); } catch (error) {}
  }

  function replaceModule(module, name, depth) {
    if (!module || typeof module !== 'object' || depth > 1) return;
    var keys = new Set();
    for (var level = module; level && level !== Object.prototype;
         level = Object.getPrototypeOf(level))
      Object.getOwnPropertyNames(level).forEach(function (key) { keys.add(key); });
    keys.forEach(function (key) {
      if (key === 'constructor') return;
      var holder = module;
      while (!Object.prototype.hasOwnProperty.call(holder, key))
        holder = Object.getPrototypeOf(holder);
      var property = Object.getOwnPropertyDescriptor(holder, key);
      if (!('value' in property)) return;
      if (typeof property.value === 'function') replace(module, key, name + '.' + key);
      else replaceModule(property.value, name + '.' + key, depth + 1);
    });
  }

  replace(JSON, 'stringify', 'JSON.stringify');
  replace(Document.prototype, 'getElementsByTagName', 'getElementsByTagName');
  replace(HTMLCanvasElement.prototype, 'toDataURL', 'toDataURL');
  replaceModule(window.Store, 'Store', 0);

  window.probeKeep = function (value) { keep(value, 0, new Set()); };
  window.probeFindings = function () { return Array.from(found).join('\n'); };
  window.probeCalls = function (name) { return calls[name] || 0; };
  window.probeValue = function () {
    var toPrimitive = function toPrimitive() {
      watch('value', toPrimitive.caller, arguments);
      return '0';
    };
    return new Proxy(function () {}, {
      get: function get(target, key) {
        watch('value', get.caller, arguments);
        return key === Symbol.toPrimitive ? toPrimitive : undefined;
      },
      apply: function apply() {
        watch('value', apply.caller, arguments);
      },
    });
  };
  console.log('sonda do cliente web no lugar');
})();
)js");

// The web client's code keeps the text of every function the page script installed on
// `window` and whatever is reachable from them, calls each with a value that watches whoever
// touches it, and says which of them are not in strict mode (reading `caller` of a strict
// function, an arrow or a method throws a TypeError).
const QString kCallEveryInstalledFunction = QStringLiteral(R"js(
(function () {
  var functions = [['getMyNumber', window.getMyNumber], ['startMonitor', window.startMonitor],
                   ['stopMonitor', window.stopMonitor],
                   ['SetConsoleMessage', window.SetConsoleMessage]];
  [['WAPI', window.WAPI], ['Store.WapQuery', window.Store.WapQuery]].forEach(function (owner) {
    Object.getOwnPropertyNames(owner[1]).forEach(function (key) {
      if (typeof owner[1][key] === 'function') functions.push([owner[0] + '.' + key, owner[1][key]]);
    });
  });
  window.probeKeep(window.WAPI);
  window.probeKeep(window.Store.WapQuery);
  var sloppy = [];
  functions.forEach(function (entry) {
    window.probeKeep(entry[1]);
    try { entry[1].caller; sloppy.push(entry[0]); }
    catch (error) { if (!(error instanceof TypeError)) sloppy.push(entry[0]); }
    var value = window.probeValue();
    try {
      var result = entry[1](value, value, value, value);
      if (result && typeof result.catch === 'function') result.catch(function () {});
    } catch (error) {}
  });
  return {count: functions.length, sloppy: sloppy.join(', ')};
})()
)js");

// Stands in for a network that fails: the web client's page itself cannot be fetched.
class FailingNetwork : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (failing && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            info.block(true);
    }

    bool failing = false;
};

class ConsolePageTest : public ::testing::Test
{
protected:
    // `pageScript` replaces the real page script beside the program when given.
    explicit ConsolePageTest(const QByteArray &pageScript = {})
        : runtime(true, {{QStringLiteral("Tparlo Comp"), QStringLiteral("Endereço Cliente Web"),
                          simulator.url(QStringLiteral("/")).toString()}})
    {
        const QString scriptPath = QDir(runtime.folder()).filePath(QStringLiteral("js.abr"));
        if (pageScript.isEmpty())
            QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")), scriptPath);
        else
            writeWholeFile(scriptPath, pageScript);
        runtime.config().SetLogConsoleBodies(true);
        parlo = std::make_unique<TParlo>(environment, runtime.folder());
        parlo->Config().SetAutoDelay(0);
        parlo->OnGetQrCode = [this](QObject *, TResultQRCodeClass &code) {
            qrCodeCaptured = qrCodeCaptured || code.AQrCodeSucess;
        };
    }

    ~ConsolePageTest() override
    {
        parlo.reset();
        processDeferredDeletes();
        QWebEngineProfile *profile = WebEngineBrowser::sharedProfile();
        if (probe)
            profile->scripts()->remove(*probe);
        profile->setUrlRequestInterceptor(nullptr);
    }

    // The web client's probe in every document the console's page loads from now on.
    void placeProbeInTheWebClient()
    {
        QWebEngineScript script;
        script.setName(QStringLiteral("web client probe"));
        script.setSourceCode(kWebClientProbe);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        WebEngineBrowser::sharedProfile()->scripts()->insert(script);
        probe = script;
    }

    void startAndPair()
    {
        parlo->FormQrCodeStart(true);
        ASSERT_TRUE(FrmConsole);
        ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
        ASSERT_TRUE(waitUntil([&] { return parlo->Authenticated(); }, kTimeoutMs))
            << StatusTypeName(parlo->Status()).toStdString();
    }

    QWebEnginePage *page() const
    {
        auto *window = dynamic_cast<ConsoleWidget *>(&FrmConsole->Window());
        auto *view = window ? window->browserArea()->findChild<QWebEngineView *>() : nullptr;
        return view ? view->page() : nullptr;
    }

    // Runs a script in the page's main world, as the web client's own code, and gives its value.
    QVariant evaluate(const QString &script)
    {
        auto result = std::make_shared<std::optional<QVariant>>();
        page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
        EXPECT_TRUE(waitUntil([result] { return result->has_value(); }, kTimeoutMs))
            << script.toStdString();
        return result->value_or(QVariant());
    }

    bool onWebClient(const QUrl &url) const
    {
        return url.toString().startsWith(simulator.url(QStringLiteral("/")).toString());
    }

    bool outboxHolds(const QString &text)
    {
        const QJsonArray sent = simulator.get(QStringLiteral("/api/outbox")).json().array();
        return std::any_of(sent.begin(), sent.end(), [&](const QJsonValue &message) {
            return message.toObject().value(QStringLiteral("body")).toString() == text;
        });
    }

    // Sends the text to Ana with the program's command until the phone has it: the page is the
    // web client again and its page script is in place.
    bool servesAgain(const QString &text)
    {
        QElapsedTimer sinceSend;
        return waitUntil(
            [&] {
                if (outboxHolds(text))
                    return true;
                if (!sinceSend.isValid() || sinceSend.hasExpired(1000)) {
                    FrmConsole->Send(kAna, text);
                    sinceSend.start();
                }
                return false;
            },
            kTimeoutMs);
    }

    QString findingsOfTheWebClient()
    {
        return evaluate(QStringLiteral("window.probeFindings()")).toString();
    }

    SimulatorProcess simulator;
    TestRuntimeConfig runtime;
    RecordingDialogs dialogs;
    WidgetParloEnvironment environment{dialogs, nullptr};
    std::unique_ptr<TParlo> parlo;
    std::optional<QWebEngineScript> probe;
    FailingNetwork network;
    bool qrCodeCaptured = false;
};

// ---- commands only in the web client's documents ----------------------------------------------

struct Departure
{
    const char *name;
    QString navigation; // run by the web client's own code
    // What the console log names once the attempt is over: the program's refusal or the
    // browser's own.
    QString address;
};

QString dataDocumentNavigation()
{
    const QByteArray document = "<script>" + kMarkCommandsHere.toUtf8() + "</script>";
    return QStringLiteral("location.href = 'data:text/html,%1';")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(document))));
}

TEST_F(ConsolePageTest, CommandsRunOnlyInDocumentsOfTheWebClient)
{
    ASSERT_NO_FATAL_FAILURE(startAndPair());
    // The moment the main frame shows another document, the program sends: the command would
    // run there, and that document says so.
    QObject::connect(page(), &QWebEnginePage::urlChanged, page(), [this](const QUrl &url) {
        if (onWebClient(url))
            return;
        page()->runJavaScript(kMarkCommandsHere);
        FrmConsole->Send(kAna, QStringLiteral("enviado fora do cliente web"));
    });

    const Departure departures[] = {
        {"about:blank by address", QStringLiteral("location.href = 'about:blank';"),
         QStringLiteral("about:blank")},
        {"about:blank in the same window", QStringLiteral("window.open('about:blank', '_self');"),
         QStringLiteral("about:blank")},
        {"about:srcdoc", QStringLiteral("location.href = 'about:srcdoc';"),
         QStringLiteral("about:srcdoc")},
        {"a data: document", dataDocumentNavigation(), QStringLiteral("data:text/html")},
        {"a data: file", QStringLiteral("location.href = 'data:application/pdf,x';"),
         QStringLiteral("data:application/pdf")},
    };
    int served = 0;
    for (const Departure &departure : departures) {
        SCOPED_TRACE(departure.name);
        const qsizetype before = runtime.logText().count(departure.address);
        page()->runJavaScript(departure.navigation);
        ASSERT_TRUE(waitUntil([&] { return runtime.logText().count(departure.address) > before; },
                              kTimeoutMs))
            << "the main frame's departure is refused";
        EXPECT_TRUE(servesAgain(QStringLiteral("de volta %1").arg(++served)))
            << "the main frame is back on the web client and serves";
        EXPECT_TRUE(onWebClient(page()->url())) << page()->url().toString().toStdString();
        EXPECT_FALSE(runtime.logText().contains(kCommandMarker));
    }
    EXPECT_FALSE(outboxHolds(QStringLiteral("enviado fora do cliente web")));
}

TEST_F(ConsolePageTest, AnErrorPageInPlaceOfTheWebClientGetsNoCommand)
{
    ASSERT_NO_FATAL_FAILURE(startAndPair());
    WebEngineBrowser::sharedProfile()->setUrlRequestInterceptor(&network);
    network.failing = true;
    bool failed = false;
    QObject::connect(page(), &QWebEnginePage::loadFinished, page(), [&](bool ok) { failed = !ok; });
    ASSERT_EQ(simulator.post(QStringLiteral("/api/reload")).status, 200);
    ASSERT_TRUE(waitUntil([&] { return failed; }, kTimeoutMs));
    ASSERT_EQ(evaluate(QStringLiteral("location.protocol")).toString(),
              QStringLiteral("chrome-error:"));
    ASSERT_TRUE(onWebClient(page()->url())) << "the browser still names the web client's address";

    evaluate(kMarkCommandsHere + QStringLiteral("true"));
    FrmConsole->Send(kAna, QStringLiteral("enviado para a página de erro"));
    // Scripts run in the order they were given: this line comes after whatever the command did.
    evaluate(QStringLiteral("console.log('PONTO DE SINCRONIA'); true"));
    ASSERT_TRUE(
        waitUntil([&] { return runtime.logText().contains(QStringLiteral("PONTO DE SINCRONIA")); },
                  kTimeoutMs));
    EXPECT_FALSE(runtime.logText().contains(kCommandMarker));
}

// ---- the mark out of the web client's reach ----------------------------------------------------

TEST_F(ConsolePageTest, PairingCodeCaptureKeepsTheMarkFromTheWebClient)
{
    placeProbeInTheWebClient();
    parlo->FormQrCodeStart(true);
    ASSERT_TRUE(FrmConsole);
    // The page draws its code once it has loaded; the capture is started again until it is there.
    ASSERT_TRUE(waitUntil(
        [&] {
            parlo->FormQrCodeStart(true);
            runEventLoopFor(200);
            return qrCodeCaptured;
        },
        kTimeoutMs));

    EXPECT_GT(evaluate(QStringLiteral("window.probeCalls('toDataURL')")).toInt(), 0)
        << "the capture went through the web client's canvas";
    EXPECT_FALSE(findingsOfTheWebClient().contains(FrmConsole->PageToken()));
}

// The real page script with one more line: the web client read at the script's top level,
// outside any of its functions.
QByteArray pageScriptReadingTheWebClientAtItsTopLevel()
{
    return readWholeFile(sourceFilePath(QStringLiteral("pagescript/js.abr"))) +
           "\n// The web client read outside any function.\n"
           "window.Store.Chat.get(window.Store.Conn.me);\n";
}

class ConsolePageWithTopLevelReadTest : public ConsolePageTest
{
protected:
    ConsolePageWithTopLevelReadTest()
        : ConsolePageTest(pageScriptReadingTheWebClientAtItsTopLevel())
    {}
};

TEST_F(ConsolePageWithTopLevelReadTest, PlacedPageScriptKeepsTheMarkFromTheWebClient)
{
    placeProbeInTheWebClient();
    ASSERT_NO_FATAL_FAILURE(startAndPair());
    // A fresh document, into which only the page script goes (no pairing code capture).
    const QString probeInPlace = QStringLiteral("sonda do cliente web no lugar");
    const qsizetype probes = runtime.logText().count(probeInPlace);
    ASSERT_EQ(simulator.post(QStringLiteral("/api/reload")).status, 200);
    ASSERT_TRUE(
        waitUntil([&] { return runtime.logText().count(probeInPlace) > probes; }, kTimeoutMs));
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(QStringLiteral("typeof window.WAPI === 'object'")).toBool(); },
        kTimeoutMs))
        << "the page script was placed again";
    EXPECT_GT(evaluate(QStringLiteral("window.probeCalls('Store.Chat.get')")).toInt(), 0);

    const QVariantMap installed = evaluate(kCallEveryInstalledFunction).toMap();
    EXPECT_GT(installed.value(QStringLiteral("count")).toInt(), 30);
    EXPECT_EQ(installed.value(QStringLiteral("sloppy")).toString(), QString())
        << "functions the page script installed on window outside strict mode";
    EXPECT_GT(evaluate(QStringLiteral("window.probeCalls('value')")).toInt(), 0)
        << "the page script touched the web client's values";

    EXPECT_FALSE(findingsOfTheWebClient().contains(FrmConsole->PageToken()));
}

} // namespace
