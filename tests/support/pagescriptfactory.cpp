/*
 * Builds a made-up page script as a list of lines and turns such a list into the bytes of a file.
 * makeScript() puts numbered one-line functions between a fixed opening and closing, so the code
 * stays complete at any accepted length.
 */
#include "tests/support/pagescriptfactory.h"

#include "common/ansicodepage.h"

#include <QStringEncoder>

#include <stdexcept>

namespace PageScriptFactory {

QStringList makeScript(int lineCount, const QString &columnsLine, const QString &valuesLine)
{
    const QStringList opening = {
        columnsLine,
        valuesLine,
        QStringLiteral("(function (window) {"),
        QStringLiteral("  if (!window.Store) { window.Store = { Chat: { models: [] } }; }"),
        QStringLiteral("  window.WAPI = window.WAPI || {};"),
        QStringLiteral("  const chats = () => window.Store.Chat.models;"),
    };
    const QStringList closing = {
        QStringLiteral("  window.WAPI.ready = true;"),
        QStringLiteral("})(window);"),
    };
    if (lineCount < opening.size() + closing.size())
        throw std::invalid_argument("a page script needs at least 8 lines");

    QStringList lines = opening;
    // The line count ends the loop, while i only numbers the functions: for 10 lines, 6 opening
    // and 2 closing lines leave room for unread0 and unread1; for 8, none is added.
    for (int i = 0; lines.size() < lineCount - closing.size(); ++i)
        lines.append(QStringLiteral("  window.WAPI.unread%1 = () => chats().filter((c) => "
                                    "c.unreadCount > %1).length;")
                         .arg(i));
    return lines + closing;
}

QByteArray scriptBytes(const QStringList &lines, Encoding encoding)
{
    // join() puts CR LF between lines only, so the last line gets its own.
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    switch (encoding) {
    case Encoding::Utf8WithSignature:
        return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf16LeWithSignature: {
        // The encoder writes no byte order mark by default, so it is put in front by hand.
        QStringEncoder toUtf16(QStringEncoder::Utf16LE);
        return QByteArrayLiteral("\xFF\xFE") + QByteArray(toUtf16(text));
    }
    case Encoding::Windows1252:
        return AnsiCodePage::fromUnicode(text);
    }
    return {};
}

} // namespace PageScriptFactory
