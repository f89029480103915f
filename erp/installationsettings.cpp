/*
 * Turns the installation's INI file into one settings object. load() passes each key to a small
 * reader that trims and checks it, and a value that is refused gives way to a default plus a text
 * in `problems` instead of stopping the load. The one thing written back is an administrator pass
 * phrase, generated when the file has no such key. The server list also has public functions to
 * parse it and to write it as text.
 */
#include "erp/installationsettings.h"

#include "common/amount.h"
#include "common/failure.h"
#include "common/inifile.h"
#include "common/phoneline.h"
#include "erp/serverconfigfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

const QString &kServiceSection = InstallationSettings::kServiceSection;
const QString &kDatabaseSection = InstallationSettings::kDatabaseSection;
const QString &kProgrammeSection = InstallationSettings::kProgrammeSection;

// `problems` may be null: the readers then fall back in the same way, but silently.
void note(QStringList *problems, const QString &text)
{
    if (problems)
        problems->append(text);
}

// A missing key and a blank one both give the default without a note. Text that is no whole
// number, does not fit an int or lies below `minimum` gives it with one: with a minimum of 1, "0"
// and "abc" are both refused. There is no upper limit besides the int's, and the default itself is
// not held to the minimum.
int readNumber(const IniFile &ini, const QString &key, int defaultValue, int minimum,
               QStringList *problems, const QString &section = kServiceSection)
{
    const QString text = ini.value(section, key).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum) {
        note(problems, QStringLiteral("%1: o valor de %2 (\"%3\") não é válido; usando %4")
                           .arg(QLatin1String(InstallationSettings::kFileName), key, text)
                           .arg(defaultValue));
        return defaultValue;
    }
    return value;
}

// Without a value for both a missing key and an unreadable one; only the second leaves a note. A
// key of 0 is a value like the others, so callers must test the optional, not the number.
std::optional<quint8> readKey(const IniFile &ini, QStringList *problems)
{
    const QString text = ini.value(kDatabaseSection, QStringLiteral("ChaveCFG")).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<quint8> key = ServerConfigFile::parseKey(text);
    if (!key)
        note(problems, QStringLiteral("%1: ChaveCFG deve ser um número de 0 a 255")
                           .arg(QLatin1String(InstallationSettings::kFileName)));
    return key;
}

// An empty result means that no area code was set, or that the one set was refused.
QString readArea(const IniFile &ini, QStringList *problems)
{
    const QString text = ini.value(kDatabaseSection, QStringLiteral("DDD")).trimmed();
    if (text.isEmpty() || InstallationSettings::isAreaCode(text))
        return text;
    note(problems, QStringLiteral("%1: DDD deve ser um código de área em uso, como 17; "
                                  "usando o do telefone da loja")
                       .arg(QLatin1String(InstallationSettings::kFileName)));
    return {};
}

// A missing or blank entry is not passed to parseMode and so leaves the mode at Prefer, without a
// note.
ErpConnectionSecurity::Mode readTls(const IniFile &ini, QStringList *problems)
{
    ErpConnectionSecurity::Mode mode = ErpConnectionSecurity::Mode::Prefer;
    const QString text = ini.value(kDatabaseSection, QStringLiteral("TLS"));
    if (!text.trimmed().isEmpty() && !ErpConnectionSecurity::parseMode(text, mode))
        note(problems, QStringLiteral("%1: TLS deve ser desligado, preferir ou exigir; usando "
                                      "preferir")
                           .arg(QLatin1String(InstallationSettings::kFileName)));
    return mode;
}

// All or nothing: one bad entry drops the whole list, including the good ones before it. An empty
// entry in the file is no error and gives the same empty list without a note.
std::vector<ServerAddress> readServers(const IniFile &ini, QStringList *problems)
{
    QString problem;
    const auto servers = InstallationSettings::parseServers(
        ini.value(kDatabaseSection, QStringLiteral("Servidores")), &problem);
    if (servers)
        return *servers;
    note(problems, QStringLiteral("%1: Servidores: %2; usando só o servidor do arquivo .CFG")
                       .arg(QLatin1String(InstallationSettings::kFileName), problem));
    return {};
}

// Only "1" switches a flag on. Words such as "sim" or "true" count as off and are noted, so a slip
// in typing never enables an option.
bool readFlag(const IniFile &ini, const QString &key, QStringList *problems,
              const QString &section = kDatabaseSection)
{
    const QString text = ini.value(section, key).trimmed();
    if (text.isEmpty() || text == QLatin1String("0"))
        return false;
    if (text == QLatin1String("1"))
        return true;
    note(problems, QStringLiteral("%1: %2 deve ser 0 ou 1; usando 0")
                       .arg(QLatin1String(InstallationSettings::kFileName), key));
    return false;
}

// The file holds reais, the result is in cents: "1.200,00" becomes 120000. The default is in cents
// too and is turned into reais only for the note.
qint64 readAmount(const IniFile &ini, const QString &key, qint64 defaultCents,
                  QStringList *problems)
{
    const QString text = ini.value(kProgrammeSection, key).trimmed();
    if (text.isEmpty())
        return defaultCents;
    if (const std::optional<qint64> cents = Amount::centsOf(text))
        return *cents;
    note(problems, QStringLiteral("%1: %2 deve ser um valor em reais, como 500 ou 1.200,00; "
                                  "usando %3")
                       .arg(QLatin1String(InstallationSettings::kFileName), key,
                            Amount::reais(defaultCents)));
    return defaultCents;
}

// A failed save is noted and not passed on, so the start goes on with the phrase in memory. As the
// file then still lacks the key, the next load generates a different one.
void storeGeneratedPassPhrase(IniFile &ini, const QString &passPhrase, QStringList *problems)
{
    ini.setValue(kServiceSection, QStringLiteral("SenhaADM"), passPhrase);
    // The file holds the installation's secrets.
    ini.setOwnerOnly(true);
    try {
        ini.save();
    } catch (const Failure &failure) {
        note(problems, failure.text());
    }
}

} // namespace

InstallationSettings InstallationSettings::load(const QString &folder, QStringList *problems)
{
    IniFile ini(QDir(folder).filePath(QLatin1String(kFileName)));
    InstallationSettings settings;
    // An unusable file ends the load here with the defaults of the class; no pass phrase is
    // generated or stored in that case.
    if (!ini.isUsable()) {
        note(problems, ini.errorText());
        return settings;
    }
    // Read as far as it goes; a file that cannot be rewritten whole keeps what it holds.
    const bool mayStore = ini.saveRefusal().isEmpty();
    if (!mayStore)
        note(problems, ini.saveRefusal() + QStringLiteral("; ele não será alterado"));

    // Each field is handed over as its own default, so the defaults stay in the class alone. The
    // number before `problems` is the lowest value accepted: 0 where zero is a valid setting, 1
    // elsewhere.
    settings.Simultaneos =
        readNumber(ini, QStringLiteral("Simultaneos"), settings.Simultaneos, 1, problems);
    settings.TempoInatividade =
        readNumber(ini, QStringLiteral("TempoInatividade"), settings.TempoInatividade, 0, problems);
    settings.SegundosMonitor =
        readNumber(ini, QStringLiteral("SegundosMonitor"), settings.SegundosMonitor, 1, problems);
    settings.TempoLimiteConsulta =
        readNumber(ini, QStringLiteral("TempoLimiteConsulta"), settings.TempoLimiteConsulta, 1,
                   problems, kDatabaseSection);
    settings.SegundosAtualizacaoClientes =
        readNumber(ini, QStringLiteral("SegundosAtualizacaoClientes"),
                   settings.SegundosAtualizacaoClientes, 1, problems, kDatabaseSection);
    settings.DiasLogs = readNumber(ini, QStringLiteral("DiasLogs"), settings.DiasLogs, 0, problems);
    // User and password are taken as they come, without the trimming other values get, since a
    // blank may belong to them.
    settings.defaultDatabaseUser = ini.value(kDatabaseSection, QStringLiteral("Usuario"));
    settings.defaultDatabasePassword = ini.value(kDatabaseSection, QStringLiteral("Senha"));
    settings.cfgScrambleKey = readKey(ini, problems);
    settings.DDD = readArea(ini, problems);
    settings.TLS = readTls(ini, problems);
    settings.CA = ini.value(kDatabaseSection, QStringLiteral("CA")).trimmed();
    settings.Empresa =
        readNumber(ini, QStringLiteral("Empresa"), settings.Empresa, 1, problems, kDatabaseSection);
    settings.SaldoPorLoja = readFlag(ini, QStringLiteral("SaldoPorLoja"), problems);
    settings.Servidores = readServers(ini, problems);
    settings.LancamentosPeloWhatsApp =
        readFlag(ini, QStringLiteral("LancamentosPeloWhatsApp"), problems, kProgrammeSection);
    settings.SenhaLancamentos = ini.value(kProgrammeSection, QStringLiteral("SenhaLancamentos"));
    settings.LimiteLancamento =
        readAmount(ini, QStringLiteral("LimiteLancamento"), settings.LimiteLancamento, problems);
    settings.LimiteDiaLojista =
        readAmount(ini, QStringLiteral("LimiteDiaLojista"), settings.LimiteDiaLojista, problems);
    settings.AtendimentoHumano =
        ini.value(kProgrammeSection, QStringLiteral("AtendimentoHumano")).trimmed();
    settings.PausaAtendimentoMin =
        readNumber(ini, QStringLiteral("PausaAtendimentoMin"), settings.PausaAtendimentoMin, 1,
                   problems, kProgrammeSection);
    settings.PontosIndicacao = readNumber(ini, QStringLiteral("PontosIndicacao"),
                                          settings.PontosIndicacao, 0, problems, kProgrammeSection);

    // A key that is present but empty means "nobody is administrator" and stays so.
    if (ini.contains(kServiceSection, QStringLiteral("SenhaADM"))) {
        // Also untrimmed, and an empty value is kept without a note.
        settings.SenhaADM = ini.value(kServiceSection, QStringLiteral("SenhaADM"));
    } else {
        // The phrase applies to this run even when the file may not be changed; it then lasts only
        // until the next load.
        settings.SenhaADM = generatePassPhrase();
        if (mayStore)
            storeGeneratedPassPhrase(ini, settings.SenhaADM, problems);
    }
    return settings;
}

bool InstallationSettings::isAreaCode(const QString &text)
{
    return PhoneLine::isAreaCode(text);
}

// Reads entries of host or host:port, in the order given and with duplicates kept: "matriz;
// filial:3307" gives matriz on 3306 and filial on 3307. The first bad entry ends the parsing
// without a result and is the one named in `problem`, which is otherwise left as it was. Empty
// text is valid and gives an empty list, so callers must tell that from no result.
std::optional<std::vector<ServerAddress>> InstallationSettings::parseServers(const QString &text,
                                                                             QString *problem)
{
    // A run of commas, semicolons and blanks counts as one separator, and SkipEmptyParts drops
    // what a leading or trailing one leaves. Blanks around the colon therefore split an entry:
    // "filial : 3307" becomes three, and the lone ":" is refused for its empty host.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    std::vector<ServerAddress> servers;
    for (const QString &entry : text.split(separators, Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
        ServerAddress server{colon < 0 ? entry : entry.left(colon), 3306};
        // Without a colon the port is MySQL's usual 3306; with one, the text after it has to be a
        // port.
        const std::optional<int> port = colon < 0
                                            ? std::optional<int>(3306)
                                            : ServerConfigFile::parsePort(entry.mid(colon + 1));
        if (server.host.isEmpty() || !port) {
            if (problem)
                *problem = QStringLiteral("\"%1\" não é servidor:porta, como 192.168.0.11:3306")
                               .arg(entry);
            return std::nullopt;
        }
        server.port = *port;
        servers.push_back(server);
    }
    return servers;
}

// The port is written even when it is 3306, and the commas are separators that parseServers
// accepts, so the text can be read back into the same list. An empty list gives an empty text.
QString InstallationSettings::serversText(const std::vector<ServerAddress> &servers)
{
    QStringList entries;
    for (const ServerAddress &server : servers)
        entries.append(server.host + QLatin1Char(':') + QString::number(server.port));
    return entries.join(QLatin1Char(','));
}

QString InstallationSettings::generatePassPhrase()
{
    // Leaves out i, l, o, 0 and 1, which are easily mistaken for one another when read or typed.
    // The 31 characters left give 31^6, about 887 million, phrases.
    static const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    QString passPhrase;
    for (int i = 0; i < 6; ++i)
        passPhrase.append(alphabet.at(QRandomGenerator::system()->bounded(alphabet.size())));
    return passPhrase;
}
