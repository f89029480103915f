// A settings file read by IniFile, changed and written back: what could be read before the
// write reads the same after it, and a file that is refused is left as it was.

#include "common/failure.h"
#include "common/inifile.h"
#include "tests/fuzz/fuzzinput.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// The keys the program reads from its three INI files.
const std::pair<const char *, const char *> kKeys[] = {
    {"SERVIDOR", "SERVIDOR LOGADO"},
    {"ATUALIZADOR", "CNPJ"},
    {"Servico", "Simultaneos"},
    {"Servico", "TempoInatividade"},
    {"Servico", "SenhaADM"},
    {"Servico", "SegundosMonitor"},
    {"ERP", "ChaveCFG"},
    {"ERP", "Usuario"},
    {"Path Defines", "GPU"},
    {"Path Defines", "Log Console"},
    {"Tparlo Comp", "Caminho JS"},
    {"Tparlo Comp", "Ultima interação"},
    {"Tparlo Comp", "Endereço Cliente Web"},
};

QStringList readKnownKeys(const IniFile &ini)
{
    QStringList values;
    for (const auto &[section, key] : kKeys)
        values.append(ini.value(QString::fromUtf8(section), QString::fromUtf8(key),
                                QStringLiteral("<missing>")));
    return values;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    const QByteArray original = FuzzInput::bytes(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(original);
    }

    IniFile ini(path);
    const QStringList before = readKnownKeys(ini);
    ini.setValue(QStringLiteral("Pontuaro Fuzz"), QStringLiteral("Chave"), QStringLiteral("valor"));
    try {
        ini.save();
    } catch (const Failure &) {
        if (ini.saveRefusal().isEmpty() || contentOf(path) != original)
            std::abort(); // refused, and not a byte changed
        return 0;
    }
    const IniFile reread(path);
    if (readKnownKeys(reread) != before ||
        reread.value(QStringLiteral("Pontuaro Fuzz"), QStringLiteral("Chave")) !=
            QStringLiteral("valor"))
        std::abort();
    return 0;
}
