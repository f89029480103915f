#include "report/consolelog.h"

#include "common/logretention.h"
#include "common/ownerfile.h"

#include <QDateTime>
#include <QFile>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace {

const QByteArray kLineBreak("\r\n");
const QString kPrefix = QStringLiteral("ConsoleMessage");

// Every UTF-16 unit outside ASCII becomes "?", as an ASCII encoder writes it.
QByteArray toAscii(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar unit : text)
        bytes.append(unit.unicode() < 0x80 ? static_cast<char>(unit.unicode()) : '?');
    return bytes;
}

QString entryHeader(const QDateTime &now, const QString &PCab)
{
    const QString time = now.toString(QStringLiteral("dd/MM/yy hh:mm:ss"));
    if (PCab.isEmpty())
        return QStringLiteral("[%1]  ").arg(time);
    return QStringLiteral("[%1 - %2]  \r\n").arg(time, PCab);
}

// Keys whose text values name things rather than say them: kept when bodies are not logged.
bool isIdentifierKey(const std::string &key)
{
    static const char *const kKeys[] = {"id",   "_serialized", "name",   "type", "subType",
                                        "t",    "timestamp",   "from",   "to",   "author",
                                        "kind", "chatId",      "server", "user", "mimetype",
                                        "ack",  "self",        "status"};
    for (const char *name : kKeys) {
        if (key == name)
            return true;
    }
    return false;
}

std::string lengthNote(const std::string &text)
{
    return "<" + std::to_string(QString::fromStdString(text).size()) + " caracteres>";
}

void redact(nlohmann::ordered_json &value, bool keep);

// A text that is itself JSON (a report's "result") is redacted inside; other text becomes
// its length unless its key names something.
void redactText(nlohmann::ordered_json &value, bool keep)
{
    const std::string text = value.get<std::string>();
    auto inner = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!inner.is_discarded() && inner.is_structured()) {
        redact(inner, false);
        value = inner.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else if (!keep) {
        value = lengthNote(text);
    }
}

void redact(nlohmann::ordered_json &value, bool keep)
{
    if (value.is_object()) {
        for (auto item = value.begin(); item != value.end(); ++item)
            redact(item.value(), isIdentifierKey(item.key()));
    } else if (value.is_array()) {
        for (auto &element : value)
            redact(element, false);
    } else if (value.is_string()) {
        redactText(value, keep);
    }
}

// Without bodies: JSON keeps its shape, identifiers and lengths; a raw console line that is
// not JSON keeps its length only; other entries (the program's own words) stay.
QString withoutBodies(const QString &PValor, const QString &PCab)
{
    auto json = nlohmann::ordered_json::parse(PValor.toStdString(), nullptr, false);
    if (!json.is_discarded() && json.is_structured()) {
        redact(json, false);
        const int indent = PValor.contains(QLatin1Char('\n')) ? 4 : -1;
        return QString::fromStdString(
            json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (PCab.startsWith(QLatin1String("CONSOLE")))
        return QString::fromStdString(lengthNote(PValor.toStdString()));
    return PValor;
}

QString openedFile;
ConsoleLogSettingsSource settingsSource = nullptr;

std::optional<ConsoleLogSettings> activeSettings()
{
    if (!settingsSource)
        return std::nullopt;
    auto settings = settingsSource();
    if (!settings || !settings->active || settings->folder.isEmpty())
        return std::nullopt;
    return settings;
}

QByteArray entryBytes(const QDateTime &now, const QString &PValor, const QString &PCab)
{
    QByteArray bytes;
    // Raw console lines stand apart from the records around them.
    if (PCab == QLatin1String("CONSOLE"))
        bytes += kLineBreak;
    bytes += kLineBreak + toAscii(entryHeader(now, PCab) + PValor);
    return bytes;
}

void appendEntry(const QString &PValor, const QString &PCab)
{
    const auto settings = activeSettings();
    if (!settings)
        return;
    const QDateTime &now = settings->now;
    QFile file(settings->folder + kPrefix + now.toString(QStringLiteral("yyMMdd_HH")) +
               QStringLiteral(".log"));
    // Console lines carry customers' messages and phones: owner-only from the first entry.
    if (!OwnerFile::openForAppend(file))
        return;
    const QString value = settings->bodies ? PValor : withoutBodies(PValor, PCab);
    file.write(entryBytes(now, value, PCab));
    if (openedFile != file.fileName()) {
        openedFile = file.fileName();
        PurgeOldLogs(settings->folder, kPrefix, settings->days, now.date());
    }
}

} // namespace

void SetConsoleLogSettingsSource(ConsoleLogSettingsSource source)
{
    settingsSource = source;
}

bool ConsoleLogActive()
{
    return activeSettings().has_value();
}

void LogAdd(const QString &PValor, const QString &PCab)
{
    // Logging must never disturb what is being logged.
    try {
        appendEntry(PValor, PCab);
    } catch (const std::exception &) {
    }
}
