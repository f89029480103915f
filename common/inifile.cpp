#include "common/inifile.h"

#include "common/ansicodepage.h"
#include "common/failure.h"
#include "common/ownerfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

// Text is handed to the parser as UTF-8 already; no wide-character build is needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace {

const QByteArray kUtf8Signature("\xEF\xBB\xBF");

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// How many bytes at the end of the text start a UTF-8 character that was cut short; 0 when the
// text does not end that way.
qsizetype cutUtf8Tail(const QByteArray &bytes)
{
    for (qsizetype length = 1; length <= 3 && length <= bytes.size(); ++length) {
        const auto byte = static_cast<unsigned char>(bytes.at(bytes.size() - length));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: the character starts further back
        const qsizetype needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > length ? length : 0;
    }
    return 0;
}

bool decodesAsUtf8(const QByteArray &bytes, QString &text)
{
    // Stateless: a character cut off at the end is an error, not a wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool isComment(QStringView trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// "[name]", then at most a comment: the reader drops whatever else follows the bracket.
bool isSectionLine(QStringView trimmed)
{
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    const QStringView rest = trimmed.mid(close + 1).trimmed();
    return rest.isEmpty() || isComment(rest);
}

// A line the settings reader understands: blank, a comment, a section or a setting.
bool isSettingsLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')))
        return isSectionLine(trimmed);
    return trimmed.isEmpty() || isComment(trimmed) || trimmed.contains(QLatin1Char('='));
}

} // namespace

struct IniFile::Data
{
    // Case-insensitive sections and keys, text held as UTF-8; repeated keys are all kept, in
    // file order, so that the first one is the one read.
    CSimpleIniA ini{true, true, false};

    // "key=value", as Windows programs write it.
    Data() { ini.SetSpaces(false); }
};

IniFile::IniFile(QString path)
    : m_path(std::move(path))
    , m_data(std::make_unique<Data>())
{
    load();
}

IniFile::~IniFile() = default;

void IniFile::load()
{
    QFile file(m_path);
    m_exists = file.exists();
    if (!m_exists)
        return;
    const QString fileName = QFileInfo(m_path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorText = QStringLiteral("Não foi possível ler o arquivo %1: %2")
                          .arg(fileName, file.errorString());
        m_saveRefusal = m_errorText;
        return;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0')) {
        m_errorText =
            QStringLiteral("O arquivo %1 não é um arquivo de configuração (conteúdo binário)")
                .arg(fileName);
        m_saveRefusal = m_errorText;
        return;
    }
    m_crlf = bytes.contains("\r\n");

    const QString text = decode(bytes);
    checkLines(text);
    const std::string data = utf8(text);
    if (m_data->ini.LoadData(data.data(), data.size()) < 0) {
        m_errorText = QStringLiteral("O arquivo %1 não pôde ser interpretado").arg(fileName);
        m_saveRefusal = m_errorText;
        m_data->ini.Reset();
    }
}

QString IniFile::decode(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith(kUtf8Signature)) {
        m_encoding = Encoding::Utf8WithSignature;
        return QString::fromUtf8(bytes.mid(kUtf8Signature.size()));
    }
    if (decodesAsUtf8(bytes, text))
        return text;
    // UTF-8 up to a last character that was cut off: the file was truncated.
    const qsizetype cut = cutUtf8Tail(bytes);
    if (cut > 0 && decodesAsUtf8(bytes.chopped(cut), text)) {
        m_saveRefusal = QStringLiteral("O arquivo %1 termina no meio de um caractere "
                                       "(foi cortado)")
                            .arg(QFileInfo(m_path).fileName());
        return text;
    }
    m_encoding = Encoding::Windows1252;
    return AnsiCodePage::toUnicode(bytes);
}

void IniFile::checkLines(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size() && m_saveRefusal.isEmpty(); ++i) {
        if (!isSettingsLine(lines.at(i)))
            m_saveRefusal = QStringLiteral("O arquivo %1 está danificado: a linha %2 (\"%3\") "
                                           "não é uma configuração")
                                .arg(QFileInfo(m_path).fileName())
                                .arg(i + 1)
                                .arg(lines.at(i).trimmed().left(40));
    }
}

// The bytes that made a file Windows-1252 may be gone from what is written back (a comment or
// a repeated key that the reader drops); what is left may then be valid UTF-8, and the next
// reading would take it as such and find other text. Such a file keeps its bytes.
void IniFile::refuseIfReadBackAsUtf8(const QByteArray &bytes)
{
    QString asUtf8;
    if (!decodesAsUtf8(bytes, asUtf8) || asUtf8 == AnsiCodePage::toUnicode(bytes))
        return;
    m_saveRefusal = QStringLiteral("O arquivo %1 não pode ser regravado: sem os caracteres que "
                                   "o mostram escrito em Windows-1252, seria lido como UTF-8 "
                                   "e diria outra coisa")
                        .arg(QFileInfo(m_path).fileName());
    throw Failure(m_saveRefusal);
}

QString IniFile::value(const QString &section, const QString &key,
                       const QString &defaultValue) const
{
    const char *found = m_data->ini.GetValue(utf8(section).c_str(), utf8(key).c_str(), nullptr);
    return found ? QString::fromUtf8(found) : defaultValue;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return m_data->ini.KeyExists(utf8(section).c_str(), utf8(key).c_str());
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw Failure(QStringLiteral("O valor de %1 em [%2] do arquivo %3 tem uma quebra de linha "
                                     "e não foi gravado")
                          .arg(key, section, QFileInfo(m_path).fileName()));
    // The first of repeated keys is the one read, and the one changed; the key keeps its spelling.
    m_data->ini.SetMultiKey(false);
    m_data->ini.SetValue(utf8(section).c_str(), utf8(key).c_str(), utf8(value).c_str());
    m_data->ini.SetMultiKey(true);
}

void IniFile::save()
{
    if (!m_saveRefusal.isEmpty())
        throw Failure(m_saveRefusal);

    std::string data;
    if (m_data->ini.Save(data) < 0)
        throw Failure(QStringLiteral("Não foi possível gravar o arquivo %1").arg(m_path));

    QString text = QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size()));
    if (m_crlf)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    writeFile(encode(text));
}

namespace {

// The key of a setting line, or nothing for other lines.
QStringView lineKey(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0 || isComment(trimmed) || trimmed.startsWith(QLatin1Char('[')))
        return {};
    return trimmed.left(equals).trimmed();
}

// The section a line opens, or nothing for other lines.
std::optional<QStringView> lineSection(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')) || !isSectionLine(trimmed))
        return std::nullopt;
    return trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
}

} // namespace

void IniFile::saveValueLine(const QString &section, const QString &key, const QString &value)
{
    if (!m_saveRefusal.isEmpty())
        throw Failure(m_saveRefusal);
    setValue(section, key, value);
    QString text;
    if (m_exists) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                              .arg(m_path, file.errorString()));
        QByteArray bytes = file.readAll();
        if (m_encoding == Encoding::Utf8WithSignature)
            bytes.remove(0, kUtf8Signature.size());
        text = m_encoding == Encoding::Windows1252 ? AnsiCodePage::toUnicode(bytes)
                                                   : QString::fromUtf8(bytes);
    }
    const QString newLine = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inSection = false;
    qsizetype sectionEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto opened = lineSection(lines.at(i))) {
            inSection = opened->compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (lineKey(lines.at(i)).compare(key, Qt::CaseInsensitive) == 0) {
            const bool cr = lines.at(i).endsWith(QLatin1Char('\r'));
            const QString original = lines.at(i).trimmed();
            lines[i] = original.left(original.indexOf(QLatin1Char('=')) + 1) + value +
                       (cr ? QStringLiteral("\r") : QString());
            writeFile(encode(lines.join(QLatin1Char('\n'))));
            return;
        }
        // A new key goes after the section's last setting, before comments that may belong
        // to the next section.
        if (!lineKey(lines.at(i)).isEmpty())
            sectionEnd = i + 1;
    }
    const QString setting =
        key + QLatin1Char('=') + value + (m_crlf ? QStringLiteral("\r") : QString());
    if (sectionEnd >= 0) {
        lines.insert(sectionEnd, setting);
    } else {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            lines.last() += newLine.chopped(1);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        lines << QLatin1Char('[') + section + QLatin1Char(']') +
                     (m_crlf ? QStringLiteral("\r") : QString())
              << setting << QString();
    }
    writeFile(encode(lines.join(QLatin1Char('\n'))));
}

QByteArray IniFile::encode(const QString &text)
{
    switch (m_encoding) {
    case Encoding::Utf8WithSignature:
        return kUtf8Signature + text.toUtf8();
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Windows1252: {
        const QByteArray bytes = AnsiCodePage::fromUnicode(text);
        refuseIfReadBackAsUtf8(bytes);
        return bytes;
    }
    }
    return {};
}

void IniFile::writeFile(const QByteArray &bytes)
{
    if (m_ownerOnly) {
        OwnerFile::save(m_path, bytes);
    } else {
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw Failure(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                              .arg(m_path, file.errorString()));
    }
    m_exists = true;
}
