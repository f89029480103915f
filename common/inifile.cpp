#include "common/inifile.h"

#include "common/ansicodepage.h"
#include "common/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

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

} // namespace

struct IniFile::Data
{
    // Case-insensitive sections and keys, text held as UTF-8.
    CSimpleIniA ini{true, false, false};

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
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorText = QStringLiteral("Não foi possível ler o arquivo %1: %2")
                          .arg(QFileInfo(m_path).fileName(), file.errorString());
        return;
    }
    QByteArray bytes = file.readAll();
    if (bytes.contains('\0')) {
        m_errorText =
            QStringLiteral("O arquivo %1 não é um arquivo de configuração (conteúdo binário)")
                .arg(QFileInfo(m_path).fileName());
        return;
    }
    m_crlf = bytes.contains("\r\n");

    QString text;
    if (bytes.startsWith(kUtf8Signature)) {
        m_encoding = Encoding::Utf8WithSignature;
        text = QString::fromUtf8(bytes.mid(kUtf8Signature.size()));
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(bytes);
        if (decoder.hasError()) {
            m_encoding = Encoding::Windows1252;
            text = AnsiCodePage::toUnicode(bytes);
        }
    }
    const std::string data = utf8(text);
    if (m_data->ini.LoadData(data.data(), data.size()) < 0) {
        m_errorText = QStringLiteral("O arquivo %1 não pôde ser interpretado")
                          .arg(QFileInfo(m_path).fileName());
        m_data->ini.Reset();
    }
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
    m_data->ini.SetValue(utf8(section).c_str(), utf8(key).c_str(), utf8(value).c_str());
}

void IniFile::save()
{
    if (!isUsable())
        throw Failure(m_errorText);

    std::string data;
    if (m_data->ini.Save(data) < 0)
        throw Failure(QStringLiteral("Não foi possível gravar o arquivo %1").arg(m_path));

    QString text = QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size()));
    if (m_crlf)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QByteArray bytes;
    switch (m_encoding) {
    case Encoding::Utf8WithSignature:
        bytes = kUtf8Signature + text.toUtf8();
        break;
    case Encoding::Utf8:
        bytes = text.toUtf8();
        break;
    case Encoding::Windows1252:
        bytes = AnsiCodePage::fromUnicode(text);
        break;
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                          .arg(m_path, file.errorString()));
    m_exists = true;
}
