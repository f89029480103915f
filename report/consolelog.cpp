#include "report/consolelog.h"

#include "common/logretention.h"
#include "common/ownerfile.h"
#include "report/classpadrao.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace {

const QByteArray kLineBreak("\r\n");
const QString kPrefix = QStringLiteral("ConsoleMessage");
constexpr qint64 kMebibyte = 1024 * 1024;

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

// JSON of at most the records' depth, or a discarded value: a hostile text nested deeper is not
// taken apart, and no walk over what is taken apart goes deeper than that.
nlohmann::ordered_json parseShallow(const std::string &text)
{
    bool tooDeep = false;
    const nlohmann::ordered_json::parser_callback_t limitDepth =
        [&tooDeep](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json &) {
            tooDeep = tooDeep || depth > TClassPadrao::kMaxJsonDepth;
            return !tooDeep;
        };
    auto json = nlohmann::ordered_json::parse(text, limitDepth, false);
    return tooDeep ? nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded) : json;
}

void redact(nlohmann::ordered_json &root);

// A report's "result" is JSON in a text and is redacted inside; every other text, a message's
// above all, is never read as JSON: it becomes its length unless its key names something.
void redactText(nlohmann::ordered_json &value, bool keep, bool holdsReport)
{
    const std::string text = value.get<std::string>();
    if (holdsReport) {
        auto inner = parseShallow(text);
        if (!inner.is_discarded() && inner.is_structured()) {
            redact(inner);
            value = inner.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
        }
    }
    if (!keep)
        value = lengthNote(text);
}

// Walks the value with a list of its parts still to see, not by recursion.
void redact(nlohmann::ordered_json &root)
{
    struct Part
    {
        nlohmann::ordered_json *value;
        bool keep;
        bool holdsReport;
    };
    std::vector<Part> pending = {{&root, false, false}};
    while (!pending.empty()) {
        const Part part = pending.back();
        pending.pop_back();
        nlohmann::ordered_json &value = *part.value;
        if (value.is_object()) {
            for (auto item = value.begin(); item != value.end(); ++item)
                pending.push_back(
                    {&item.value(), isIdentifierKey(item.key()), item.key() == "result"});
        } else if (value.is_array()) {
            for (auto &element : value)
                pending.push_back({&element, false, false});
        } else if (value.is_string()) {
            redactText(value, part.keep, part.holdsReport);
        }
    }
}

// Without bodies: JSON keeps its shape, identifiers and lengths; a raw console line that is
// not JSON keeps its length only; other entries (the program's own words) stay.
QString withoutBodies(const QString &PValor, const QString &PCab)
{
    auto json = parseShallow(PValor.toStdString());
    if (!json.is_discarded() && json.is_structured()) {
        redact(json);
        const int indent = PValor.contains(QLatin1Char('\n')) ? 4 : -1;
        return QString::fromStdString(
            json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (PCab.startsWith(QLatin1String("CONSOLE")))
        return QString::fromStdString(lengthNote(PValor.toStdString()));
    return PValor;
}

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

QString hourFile(const QString &folder, const QDateTime &now)
{
    return folder + kPrefix + now.toString(QStringLiteral("yyMMdd_HH")) + QStringLiteral(".log");
}

QFileInfoList dayFiles(const QString &folder, QDate day)
{
    const QString pattern =
        kPrefix + day.toString(QStringLiteral("yyMMdd")) + QStringLiteral("_??.log");
    return QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Name);
}

bool endsWith(const QString &path, const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < tail.size() ||
        !file.seek(file.size() - tail.size()))
        return false;
    return file.read(tail.size()) == tail;
}

ConsoleLogWriter &programWriter()
{
    static ConsoleLogWriter writer;
    return writer;
}

void appendEntry(const QString &PValor, const QString &PCab)
{
    const auto settings = activeSettings();
    if (settings)
        programWriter().add(*settings, PValor, PCab);
}

} // namespace

ConsoleLogWriter::ConsoleLogWriter(qint64 dailyLimit)
    : m_dailyLimit(dailyLimit)
{}

void ConsoleLogWriter::add(const ConsoleLogSettings &settings, const QString &PValor,
                           const QString &PCab)
{
    const QDateTime &now = settings.now;
    startDay(settings.folder, now.date());
    if (m_full)
        return;
    QFile file(hourFile(settings.folder, now));
    // Console lines carry customers' messages and phones: owner-only from the first entry.
    if (!OwnerFile::openForAppend(file))
        return;
    const QString value = settings.bodies ? PValor : withoutBodies(PValor, PCab);
    const QByteArray bytes = admit(now, entryBytes(now, value, PCab));
    m_written += std::max<qint64>(file.write(bytes), 0);
    if (m_openedFile != file.fileName()) {
        m_openedFile = file.fileName();
        PurgeOldLogs(settings.folder, kPrefix, settings.days, now.date());
    }
}

void ConsoleLogWriter::startDay(const QString &folder, QDate day)
{
    if (folder == m_folder && day == m_day)
        return;
    m_folder = folder;
    m_day = day;
    m_written = 0;
    const QFileInfoList files = dayFiles(folder, day);
    for (const QFileInfo &file : files)
        m_written += file.size();
    // The notice is the last line of its day: a day whose last file ends with it was full
    // before a restart.
    m_full = !files.isEmpty() && endsWith(files.last().filePath(), toAscii(limitText()));
}

QByteArray ConsoleLogWriter::admit(const QDateTime &now, QByteArray entry)
{
    // Room for the notice is kept, so that it always fits after the last entry.
    const QByteArray notice = limitNotice(now);
    if (m_written + entry.size() + notice.size() <= m_dailyLimit)
        return entry;
    m_full = true;
    if (m_written + notice.size() > m_dailyLimit)
        return {};
    return notice;
}

QByteArray ConsoleLogWriter::limitNotice(const QDateTime &now) const
{
    return entryBytes(now, limitText(), {});
}

// In ASCII, as the whole file is.
QString ConsoleLogWriter::limitText() const
{
    const QString limit = m_dailyLimit % kMebibyte == 0
                              ? QStringLiteral("%1 MiB").arg(m_dailyLimit / kMebibyte)
                              : QStringLiteral("%1 bytes").arg(m_dailyLimit);
    return QStringLiteral("Limite diario do log do console atingido (%1); as proximas linhas de "
                          "hoje nao serao gravadas.")
        .arg(limit);
}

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
