// The floor of the program's reply and start-up figures: a bare Qt WebEngine page of the web
// client with a few lines of script that answer each customer's message as it arrives, as fast
// as the page and the chat service can. It prints the page's console lines ("Status: ONLINE"
// once the client is paired) so that the drivers read it as they read the program's log.
//   bench_echopage URL

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

namespace {

const QString kAnswerOnArrival = QStringLiteral(R"JS(
(function () {
  var answered = {};
  function answer(msg) {
    if (!msg || !msg.id || msg.id.fromMe || !msg.chat || msg.chat.isGroup) return;
    if (msg.t <= msg.chat.seenT) return;
    var key = msg.id._serialized;
    if (answered[key]) return;
    answered[key] = true;
    var chat = msg.chat.id._serialized;
    window.Store.SendTextMsgToChat(chat, 'eco').then(function () {
      return window.Store.SendSeen(chat);
    });
  }
  function start() {
    var store = window.Store;
    if (!store || !store.Msg || !store.Conn || !store.Conn.connected) {
      setTimeout(start, 20);
      return;
    }
    console.log('Status: ONLINE');
    store.Msg.on('add', answer);
    store.Msg.models.forEach(answer);
  }
  start();
})();
)JS");

class ConsoleToStandardOutput : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        std::printf("%s\n", qPrintable(message));
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_echopage URL\n");
        return 2;
    }
    QWebEngineView view;
    ConsoleToStandardOutput page(&view);
    view.setPage(&page);
    QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&page](bool ok) {
        if (ok)
            page.runJavaScript(kAnswerOnArrival);
    });
    view.resize(1000, 700);
    view.show();
    page.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}
