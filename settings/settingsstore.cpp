/*
 * Keeps one table that gives each setting its file, default, secrecy and check, and uses it to
 * load, edit, validate and save settings spread over three INI files and the scrambled server
 * file. The constructor fills m_saved from disk and copies it to m_values; setValue() alters
 * m_values alone, and the difference between the two maps is what counts as changed. save()
 * validates first, then writes the server file, then the INI files, and finally makes m_saved
 * equal to m_values. Refused values are thrown as Failure, while problems met during loading are
 * collected in m_problems so that the remaining settings can still be shown.
 */
#include "settings/settingsstore.h"

#include "browser/cefconfig.h"
#include "browser/signature.h"
#include "common/amount.h"
#include "common/failure.h"
#include "common/inifile.h"
#include "erp/installationsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

// Where a setting is kept.
enum class Place { Installation, ErpIni, ServerFile, Chat };

// Why the value is refused, or empty when it is accepted.
using Check = QString (*)(const QString &value);

// One row of the table. Rows kept in the server file leave section and iniKey empty, because that
// file places its values by line.
struct Definition
{
    // The public name, "Group/Key", which is also the key of m_saved and m_values. It need not
    // match the place in the file: "Servico/DDD" is kept in the database section, and
    // "Servico/TempoInatividadeMinutos" under TempoInatividade.
    QString name;
    QString label;
    Place place;
    QString section;
    QString iniKey;
    // In the form shown to the user, so the inactivity default is in minutes although the file
    // holds milliseconds.
    QString defaultValue;
    // A secret keeps its outer blanks when set and is never repeated in a refusal.
    bool secret;
    // The ERP connection's settings are written together: the .CFG holds them scrambled with
    // the key, and ERP.INI names its profile.
    bool connection;
    // Receives the shown form of the value and returns the words that follow "foi recusado:" in
    // the message, without a final full stop.
    Check check;
    QString help;
};

// Named because the code below handles these settings individually. They are initialised at
// program start and copied into the table at its first use, so the store must not be used from
// another file's static initialiser, which might run before them.
const QString kInactivityKey = QStringLiteral("Servico/TempoInatividadeMinutos");
const QString kProfileKey = QStringLiteral("ERP/Perfil");
const QString kTlsKey = QStringLiteral("ERP/TLS");
const QString kCaKey = QStringLiteral("ERP/CA");
const QString kHostKey = QStringLiteral("ERP/Servidor");
const QString kPortKey = QStringLiteral("ERP/Porta");
const QString kDatabaseKey = QStringLiteral("ERP/Banco");
const QString kUserKey = QStringLiteral("ERP/Usuario");
const QString kPasswordKey = QStringLiteral("ERP/Senha");
const QString kScrambleKey = QStringLiteral("ERP/ChaveCFG");
const QString kStaffOperationsKey = QStringLiteral("Programa/LancamentosPeloWhatsApp");
const QString kStaffPassPhraseKey = QStringLiteral("Programa/SenhaLancamentos");
constexpr int kMillisecondsPerMinute = 60000;

// The bounds are template arguments so that each instance still fits the plain function pointer
// Check. With <1, 60>, "60" passes, while "61", "1.5", an empty text and a number too large for
// int are refused.
template <int Minimum, int Maximum>
QString wholeNumber(const QString &value)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (ok && number >= Minimum && number <= Maximum)
        return {};
    return QStringLiteral("deve ser um número inteiro de %1 a %2").arg(Minimum).arg(Maximum);
}

QString areaCode(const QString &value)
{
    if (value.isEmpty() || InstallationSettings::isAreaCode(value))
        return {};
    return QStringLiteral("deve ser um código de área em uso, como 17, ou ficar vazio para usar "
                          "o do telefone da loja");
}

QString anyText(const QString &)
{
    return {};
}

// Secrets are not trimmed on entry, so a stray blank would become part of the password. Blanks
// inside are accepted; a value of blanks alone is refused, as it differs from its trimmed form.
QString noBlanksAtTheEnds(const QString &value)
{
    if (value.trimmed() == value)
        return {};
    return QStringLiteral("não pode começar nem terminar com espaço");
}

QString required(const QString &value)
{
    return value.trimmed().isEmpty() ? QStringLiteral("precisa ser preenchido") : QString();
}

QString profileName(const QString &value)
{
    // Tested apart so that the message can give an example. The remaining rules belong to
    // ServerConfigFile, which also makes the .CFG file's name from this value.
    if (value.isEmpty())
        return QStringLiteral("precisa ser preenchido, como LOJA");
    return ServerConfigFile::profileRefusal(value);
}

QString hostName(const QString &value)
{
    if (value.isEmpty() || value.contains(QLatin1Char(' ')))
        return QStringLiteral("deve ser o nome ou o endereço IP do servidor, sem espaços");
    return {};
}

QString port(const QString &value)
{
    return ServerConfigFile::parsePort(value) ? QString()
                                              : QStringLiteral("deve ser um número de 1 a 65535");
}

QString scrambleKey(const QString &value)
{
    return ServerConfigFile::parseKey(value) ? QString()
                                             : QStringLiteral("deve ser um número de 0 a 255");
}

QString tlsMode(const QString &value)
{
    // Needed only to receive the parsed mode; the check uses just the success of the parsing.
    ErpConnectionSecurity::Mode mode;
    if (ErpConnectionSecurity::parseMode(value, mode))
        return {};
    return QStringLiteral("deve ser desligado, preferir ou exigir");
}

QString caFile(const QString &value)
{
    // Empty passes here even with TLS set to exigir, since a check sees one value at a time.
    // checkConnectionSecurity() judges the two together.
    if (value.trimmed().isEmpty())
        return {};
    // The driver's options are separated by ";".
    if (value.contains(QLatin1Char(';')))
        return QStringLiteral("não pode ter \";\"");
    // A relative path is looked up from the process's current directory, not from the settings
    // folder.
    const QFileInfo file(value.trimmed());
    if (!file.isFile() || !file.isReadable())
        return QStringLiteral("deve ser um arquivo de certificado que existe e pode ser lido");
    return {};
}

QString flag(const QString &value)
{
    // An empty flag is not "1", so it does not switch anything on in checkStaffOperations(); the
    // next load shows it as the default "0".
    if (value.isEmpty() || value == QLatin1String("0") || value == QLatin1String("1"))
        return {};
    return QStringLiteral("deve ser 0 ou 1");
}

QString amount(const QString &value)
{
    // Only whether an amount can be read matters; the value is stored as typed apart from outer
    // blanks, not rewritten from the cents.
    if (Amount::centsOf(value))
        return {};
    return QStringLiteral("deve ser um valor em reais maior que zero, como 500 ou 1.200,00");
}

QString servers(const QString &value)
{
    QString problem;
    // The parser's explanation becomes the refusal. An empty text means acceptance to the caller,
    // so parseServers() has to fill it whenever it fails.
    return InstallationSettings::parseServers(value, &problem) ? QString() : problem;
}

QString webClientAddress(const QString &value)
{
    if (WebClientUrlAccepted(QUrl(value)))
        return {};
    return QStringLiteral("deve ser um endereço https:// (http:// só neste computador)");
}

// The page script is downloaded over HTTPS only.
QString secureAddress(const QString &value)
{
    const QUrl url(value, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() &&
        url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("deve ser um endereço https://");
}

QString publicKey(const QString &value)
{
    if (value.isEmpty() || !Signature::Ed25519PublicKeyFromBase64(value).isEmpty())
        return {};
    return QStringLiteral("deve ser a chave pública Ed25519 em Base64 (44 caracteres) ou ficar "
                          "vazia");
}

// The order of the rows is the order of keys(), of the help text and of the list in the
// unknown-key message. The part of a name before "/" must be one of groups().
std::vector<Definition> makeDefinitions()
{
    // Numeric defaults are taken from a default-constructed object, so the table and the program's
    // own defaults cannot drift apart.
    const InstallationSettings defaults;
    const QString &service = InstallationSettings::kServiceSection;
    const QString &database = InstallationSettings::kDatabaseSection;
    const QString &programme = InstallationSettings::kProgrammeSection;
    const auto text = [](const char *utf8) {
        return QString::fromUtf8(utf8);
    };
    // Rows are filled by position: after the default come `secret` and then `connection`, and
    // swapping these two booleans would still compile. ERP/ChaveCFG has `connection` set although
    // it is kept in an INI file, because a new key requires the server file to be scrambled again.
    // TLS and CA have it unset: they are not part of the server file, so changing them does not
    // rewrite it.
    return {
        {QStringLiteral("Servico/Simultaneos"), text("Atendimentos simultâneos"),
         Place::Installation, service, QStringLiteral("Simultaneos"),
         QString::number(defaults.Simultaneos), false, false, &wholeNumber<1, 1000>,
         text("atendimentos ao mesmo tempo, 1 a 1000 (com 0 ninguém seria atendido)")},
        {kInactivityKey, text("Encerrar conversa parada após (minutos)"), Place::Installation,
         service, QStringLiteral("TempoInatividade"),
         QString::number(defaults.TempoInatividade / kMillisecondsPerMinute), false, false,
         &wholeNumber<0, 1440>,
         text("minutos sem resposta até encerrar a conversa, 0 a 1440 "
              "(0 não encerra)")},
        {QStringLiteral("Servico/SegundosMonitor"), text("Procurar mensagens a cada (segundos)"),
         Place::Installation, service, QStringLiteral("SegundosMonitor"),
         QString::number(defaults.SegundosMonitor), false, false, &wholeNumber<1, 60>,
         text("segundos entre duas buscas de mensagens novas, 1 a 60")},
        {QStringLiteral("Servico/DDD"), text("DDD da loja"), Place::Installation, database,
         QStringLiteral("DDD"), defaults.DDD, false, false, &areaCode,
         text("código de área dos números sem DDD, como 17; vazio usa o do telefone da loja")},
        {QStringLiteral("Servico/DiasLogs"), text("Guardar logs por (dias)"), Place::Installation,
         service, QStringLiteral("DiasLogs"), QString::number(defaults.DiasLogs), false, false,
         &wholeNumber<0, 3650>, text("dias que os logs são guardados, 0 a 3650 (0 guarda tudo)")},
        {QStringLiteral("Administrador/SenhaADM"), text("Senha do administrador"),
         Place::Installation, service, QStringLiteral("SenhaADM"), QString(), true, false,
         &noBlanksAtTheEnds, text("senha que o administrador manda no chat; vazia: ninguém")},
        {kStaffOperationsKey, text("Lançamentos pelo WhatsApp"), Place::Installation, programme,
         QStringLiteral("LancamentosPeloWhatsApp"), QStringLiteral("0"), false, false, &flag,
         text("1: o lojista lança compras e resgates pelo chat (precisa da senha de "
              "lançamentos); 0: só pelo caixa")},
        {kStaffPassPhraseKey, text("Senha de lançamentos"), Place::Installation, programme,
         QStringLiteral("SenhaLancamentos"), QString(), true, false, &noBlanksAtTheEnds,
         text("senha que o lojista manda no chat antes do primeiro lançamento")},
        {QStringLiteral("Programa/LimiteLancamento"), text("Limite por lançamento"),
         Place::Installation, programme, QStringLiteral("LimiteLancamento"),
         Amount::reais(defaults.LimiteLancamento), false, false, &amount,
         text("reais de um lançamento acima dos quais a senha do administrador é pedida")},
        {QStringLiteral("Programa/LimiteDiaLojista"), text("Limite por lojista ao dia"),
         Place::Installation, programme, QStringLiteral("LimiteDiaLojista"),
         Amount::reais(defaults.LimiteDiaLojista), false, false, &amount,
         text("reais lançados por um telefone de lojista no dia acima dos quais a senha do "
              "administrador é pedida")},
        {QStringLiteral("Programa/AtendimentoHumano"), text("Horário de atendimento"),
         Place::Installation, programme, QStringLiteral("AtendimentoHumano"), QString(), false,
         false, &anyText,
         text("horário em que uma pessoa atende quem pede, como \"seg. a sex., 8h às 18h\"")},
        {QStringLiteral("Programa/PausaAtendimentoMin"), text("Pausa para atendimento (minutos)"),
         Place::Installation, programme, QStringLiteral("PausaAtendimentoMin"),
         QString::number(defaults.PausaAtendimentoMin), false, false, &wholeNumber<1, 1440>,
         text("minutos em que o robô fica em silêncio no chat de quem pediu uma pessoa, 1 a "
              "1440")},
        {QStringLiteral("Programa/PontosIndicacao"), text("Pontos por indicação"),
         Place::Installation, programme, QStringLiteral("PontosIndicacao"),
         QString::number(defaults.PontosIndicacao), false, false, &wholeNumber<0, 100000>,
         text("pontos de quem indicou um amigo, na primeira compra dele lançada pelo chat; 0: "
              "nenhum")},
        {kProfileKey, text("Perfil (ERP.INI)"), Place::ErpIni, ServerConfigFile::kProfileSection,
         ServerConfigFile::kProfileKey, QString(), false, true, &profileName,
         text("nome do perfil do ERP, como LOJA; os dados ficam em PERFIL.CFG")},
        {kHostKey, text("Servidor"), Place::ServerFile, QString(), QString(), QString(), false,
         true, &hostName, text("nome ou endereço IP do servidor do banco de dados")},
        {kPortKey, text("Porta"), Place::ServerFile, QString(), QString(), QStringLiteral("3306"),
         false, true, &port, text("porta do servidor, 1 a 65535")},
        {kDatabaseKey, text("Banco de dados"), Place::ServerFile, QString(), QString(), QString(),
         false, true, &required, text("nome do banco de dados do ERP")},
        {kUserKey, text("Usuário"), Place::ServerFile, QString(), QString(), QString(), false, true,
         &required, text("usuário do banco de dados")},
        {kPasswordKey, text("Senha"), Place::ServerFile, QString(), QString(), QString(), true,
         true, &anyText, text("senha do banco de dados")},
        {kScrambleKey, text("Chave do arquivo .CFG"), Place::Installation, database,
         QStringLiteral("ChaveCFG"), QString(), true, true, &scrambleKey,
         text("chave que embaralha o arquivo .CFG, 0 a 255")},
        {QStringLiteral("ERP/TempoLimiteConsulta"), text("Tempo limite de consulta (segundos)"),
         Place::Installation, database, QStringLiteral("TempoLimiteConsulta"),
         QString::number(defaults.TempoLimiteConsulta), false, false, &wholeNumber<1, 600>,
         text("segundos que o servidor tem para responder, 1 a 600")},
        {QStringLiteral("ERP/SegundosAtualizacaoClientes"),
         text("Reler telefones a cada (segundos)"), Place::Installation, database,
         QStringLiteral("SegundosAtualizacaoClientes"),
         QString::number(defaults.SegundosAtualizacaoClientes), false, false,
         &wholeNumber<1, 86400>,
         text("segundos entre duas leituras dos telefones dos clientes, 1 a 86400")},
        {kTlsKey, text("Conexão segura (TLS)"), Place::Installation, database,
         QStringLiteral("TLS"), ErpConnectionSecurity::modeName(defaults.TLS), false, false,
         &tlsMode,
         text("desligado; preferir: TLS quando o servidor oferece; exigir: só TLS, com o "
              "certificado do servidor conferido pelo CA")},
        {kCaKey, text("Certificado da autoridade (CA)"), Place::Installation, database,
         QStringLiteral("CA"), QString(), false, false, &caFile,
         text("arquivo .pem da autoridade que assina o certificado do servidor, para exigir")},
        {QStringLiteral("ERP/Empresa"), text("Empresa da loja no ERP"), Place::Installation,
         database, QStringLiteral("Empresa"), QString::number(defaults.Empresa), false, false,
         &wholeNumber<1, 999999>,
         text("número da empresa desta loja no ERP (uma rede de lojas tem várias), a partir de 1")},
        {QStringLiteral("ERP/SaldoPorLoja"), text("Saldo só desta loja"), Place::Installation,
         database, QStringLiteral("SaldoPorLoja"), QStringLiteral("0"), false, false, &flag,
         text("1: o cliente vê só os pontos desta empresa; 0: a soma de todas as lojas")},
        {QStringLiteral("ERP/Servidores"), text("Outros servidores"), Place::Installation, database,
         QStringLiteral("Servidores"), QString(), false, false, &servers,
         text("servidor:porta de outros servidores do mesmo banco, separados por vírgula, "
              "tentados em ordem quando o do arquivo .CFG não responde")},
        {QStringLiteral("Chat/EnderecoClienteWeb"), text("Endereço do cliente web"), Place::Chat,
         SecaoConfigParlo, ChaveEnderecoClienteWeb, FrmConsole_JS_URL, false, false,
         &webClientAddress, text("endereço do cliente web do serviço de chat (https)")},
        {QStringLiteral("Chat/EnderecoScript"), text("Endereço do script da página"), Place::Chat,
         SecaoConfigParlo, ChaveCaminhoJS, TParloJS_JSUrlPadrao, false, false, &secureAddress,
         text("endereço https de onde o script da página é baixado")},
        {QStringLiteral("Chat/ChavePublica"), text("Chave pública do script"), Place::Chat,
         SecaoConfigParlo, ChavePublicaJS, QString(), false, false, &publicKey,
         text("chave pública Ed25519 em Base64 que confere o script baixado")},
    };
}

const std::vector<Definition> &definitions()
{
    // Built at the first call and kept until the program ends. definition() hands out references
    // into it, so it must stay unchanged.
    static const std::vector<Definition> table = makeDefinitions();
    return table;
}

const Definition &definition(const QString &key)
{
    // The search ignores case, so "erp/porta" finds "ERP/Porta". The maps are case-sensitive,
    // hence callers go on with entry.name rather than the text they were given.
    for (const Definition &entry : definitions()) {
        if (entry.name.compare(key, Qt::CaseInsensitive) == 0)
            return entry;
    }
    throw Failure(QStringLiteral("\"%1\" não é uma configuração; as aceitas são: %2")
                      .arg(key, SettingsStore::keys().join(QStringLiteral(", "))));
}

QString fileName(Place place)
{
    // The server file has no fixed name, since it depends on the profile, and gives an empty text
    // here. With no default branch, the compiler can warn when a new Place is not handled.
    switch (place) {
    case Place::Installation:
        return QLatin1String(InstallationSettings::kFileName);
    case Place::ErpIni:
        return ServerConfigFile::kErpIniName;
    case Place::Chat:
        return NomeArquivoIni;
    case Place::ServerFile:
        break;
    }
    return {};
}

// The inactivity time is kept in milliseconds and shown in minutes.
QString shownValue(const Definition &entry, const QString &stored)
{
    if (entry.name != kInactivityKey)
        return stored;
    bool ok = false;
    const qint64 milliseconds = stored.toLongLong(&ok);
    // Text that is not a number is shown as it stands, so the user can see and correct it.
    if (!ok)
        return stored;
    // 1800000 is shown as "30" and 90000 as "1.5". The fraction is kept rather than rounded;
    // wholeNumber() would refuse it, but validate() leaves it alone as long as the setting is not
    // edited.
    return milliseconds % kMillisecondsPerMinute == 0
               ? QString::number(milliseconds / kMillisecondsPerMinute)
               : QString::number(double(milliseconds) / kMillisecondsPerMinute, 'g', 6);
}

QString storedValue(const Definition &entry, const QString &shown)
{
    if (entry.name != kInactivityKey)
        return shown;
    // The reverse of shownValue(): "30" becomes "1800000". The value must have passed its check,
    // because unreadable text would turn into 0; the accepted maximum of 1440 minutes gives
    // 86400000.
    return QString::number(shown.trimmed().toLongLong() * kMillisecondsPerMinute);
}

// Blanks around a value are a slip of the keyboard, except in the passwords, which keep them.
// Loaded values go through the same, so that only a real edit counts as a change.
QString normalized(const Definition &entry, const QString &value)
{
    return entry.secret ? value : value.trimmed();
}

// Names the field as the dialog and the command line show it; a secret is not repeated.
QString refusal(const Definition &entry, const QString &value, const QString &why)
{
    // The value is cut to 60 characters to keep the message readable. Port 70000 gives: Porta
    // [ERP/Porta] ("70000") foi recusado: deve ser um número de 1 a 65535.
    const QString shown = entry.secret || value.isEmpty()
                              ? QString()
                              : QStringLiteral(" (\"%1\")").arg(value.left(60));
    // All four texts go in with one arg() call, so a "%2" typed by the user is not taken for a
    // placeholder.
    return QStringLiteral("%1 [%2]%3 foi recusado: %4.").arg(entry.label, entry.name, shown, why);
}

// A NUL makes an INI file unreadable, a line break adds a line of its own, and none of them
// belongs in a setting.
bool hasControlCharacter(const QString &value)
{
    return std::any_of(value.begin(), value.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The refusal of the value as the owner reads it, or empty when it is accepted.
QString valueRefusal(const Definition &entry, const QString &value)
{
    // Such a value is not repeated: it would garble the message.
    if (hasControlCharacter(value))
        return refusal(entry, QString(),
                       QStringLiteral("não pode ter caracteres de controle, como quebra de "
                                      "linha, tabulação ou NUL"));
    // Reached only without control characters, so even a setting with anyText() cannot carry a
    // line break into a file.
    const QString why = entry.check(value);
    return why.isEmpty() ? QString() : refusal(entry, value, why);
}

// Starts with a blank because it is appended to a finished sentence. It may be used only for
// failures raised before the first write, or it would be untrue.
const QString kNothingWritten = QStringLiteral(" Nada foi gravado.");

} // namespace

const QStringList &SettingsStore::keys()
{
    // Gives the names in the table's exact spelling, which lets changedKeys() look them up in the
    // maps directly.
    static const QStringList names = [] {
        QStringList list;
        for (const Definition &entry : definitions())
            list << entry.name;
        return list;
    }();
    return names;
}

const QStringList &SettingsStore::groups()
{
    // Written by hand, not derived from the table: a row with a new group needs its group added
    // here as well.
    static const QStringList names = {QStringLiteral("Servico"), QStringLiteral("Administrador"),
                                      QStringLiteral("Programa"), QStringLiteral("ERP"),
                                      QStringLiteral("Chat")};
    return names;
}

QString SettingsStore::groupTitle(const QString &group)
{
    if (group == QLatin1String("Servico"))
        return QStringLiteral("Serviço");
    if (group == QLatin1String("Chat"))
        return QStringLiteral("Serviço de chat");
    if (group == QLatin1String("Programa"))
        return QStringLiteral("Lançamentos pelo WhatsApp");
    // Groups such as "ERP" and "Administrador" serve as their own titles.
    return group;
}

QString SettingsStore::label(const QString &key)
{
    return definition(key).label;
}

bool SettingsStore::isSecret(const QString &key)
{
    return definition(key).secret;
}

QString SettingsStore::keyHelp()
{
    QStringList lines;
    // The longest name, Programa/LancamentosPeloWhatsApp, has exactly 32 characters. A longer one
    // would not be cut, but its help would start outside the column.
    for (const Definition &entry : definitions())
        lines << QStringLiteral("  %1  %2").arg(entry.name.leftJustified(32), entry.help);
    return lines.join(QLatin1Char('\n'));
}

QString SettingsStore::restartNote()
{
    return QStringLiteral("O programa lê as configurações ao iniciar: se o Pontuaro estiver "
                          "aberto, feche-o e abra de novo para que as alterações valham.");
}

bool SettingsStore::needsFirstSetup(const QString &folder)
{
    // A damaged file is reported by the data module and never rewritten.
    const IniFile ini(QDir(folder).filePath(ServerConfigFile::kErpIniName));
    // True when ERP.INI is absent, or can be saved but names no profile. A file that refuses
    // saving gives false, which keeps the first setup away from it. The other settings are not
    // looked at.
    return !ini.exists() ||
           (ini.saveRefusal().isEmpty() &&
            ini.value(ServerConfigFile::kProfileSection, ServerConfigFile::kProfileKey)
                .trimmed()
                .isEmpty());
}

SettingsStore::SettingsStore(QString folder)
    : m_folder(std::move(folder))
{
    // The server file is left out of this loop, because finding and reading it takes the profile
    // and the key that these files hold.
    for (const Place place : {Place::Installation, Place::ErpIni, Place::Chat}) {
        const IniFile ini(QDir(m_folder).filePath(fileName(place)));
        // Recorded instead of thrown, so one unusable file does not keep the settings of the
        // others from being loaded.
        if (!ini.isUsable())
            m_problems << ini.errorText();
        for (const Definition &entry : definitions()) {
            if (entry.place != place)
                continue;
            const QString stored = ini.value(entry.section, entry.iniKey).trimmed();
            // A missing key and one holding only blanks both take the default. That is already in
            // shown form, so only a stored value goes through shownValue().
            m_saved[entry.name] = stored.isEmpty() ? entry.defaultValue : shownValue(entry, stored);
        }
    }
    // Must come after the loop, which has put the profile and the key into m_saved.
    loadServerFile();
    // Both maps start equal, so changedKeys() is empty until a value is set.
    m_values = m_saved;
}

void SettingsStore::loadServerFile()
{
    // Filled in before anything can fail, so these settings have an entry even when the server
    // file cannot be read.
    for (const QString &key : {kHostKey, kDatabaseKey, kUserKey, kPasswordKey})
        m_saved[key] = QString();
    m_saved[kPortKey] = definition(kPortKey).defaultValue;
    const QString profile = m_saved.value(kProfileKey);
    const std::optional<quint8> key = ServerConfigFile::parseKey(m_saved.value(kScrambleKey));
    // Without a profile there is no file to look for, and without a key no way to read it. This is
    // not recorded as a problem.
    if (profile.isEmpty() || !key)
        return;
    try {
        const QString name = ServerConfigFile::fileName(profile);
        QFile file(QDir(m_folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                              .arg(name, file.errorString()));
        const QStringList lines = ServerConfigFile::lines(file.readAll());
        // Loaded values take the same form that setValue() gives to edited ones. Otherwise a blank
        // beside the host name in the file would look like an edit. The password keeps its blanks.
        const auto read = [&](const QString &setting, ServerConfigFile::Line line) {
            m_saved[setting] =
                normalized(definition(setting), ServerConfigFile::value(lines, line, *key, name));
        };
        read(kDatabaseKey, ServerConfigFile::DatabaseLine);
        read(kHostKey, ServerConfigFile::HostLine);
        read(kUserKey, ServerConfigFile::UserLine);
        read(kPasswordKey, ServerConfigFile::PasswordLine);
        m_saved[kPortKey] = QString::number(ServerConfigFile::port(lines, *key, name));
    } catch (const Failure &failure) {
        // A failure partway keeps the values already read and leaves the rest at their starting
        // values.
        m_problems << failure.text();
    }
}

QString SettingsStore::value(const QString &key) const
{
    // Going through definition() accepts any case of the key and throws Failure for an unknown
    // one.
    return m_values.value(definition(key).name);
}

// Stores without checking, so settings that depend on each other can be set in any order;
// validate() judges the final combination. An unknown key throws at once.
void SettingsStore::setValue(const QString &key, const QString &value)
{
    const Definition &entry = definition(key);
    m_values[entry.name] = normalized(entry, value);
}

QStringList SettingsStore::changedKeys() const
{
    QStringList changed;
    for (const QString &key : keys()) {
        // Compares shown forms, so typing the original value again takes the setting off the list.
        if (m_values.value(key) != m_saved.value(key))
            changed << key;
    }
    return changed;
}

void SettingsStore::validate() const
{
    const QStringList changed = changedKeys();
    bool connectionChanged = false;
    for (const QString &key : changed)
        connectionChanged = connectionChanged || definition(key).connection;
    for (const Definition &entry : definitions()) {
        // An unchanged setting is skipped even if its value is bad, so an old mistake in a file
        // does not block other edits. The connection settings are the exception, as they are
        // written together: changing only ERP/Porta also checks the profile, the host and the key.
        if (!changed.contains(entry.name) && !(connectionChanged && entry.connection))
            continue;
        const QString why = valueRefusal(entry, m_values.value(entry.name));
        if (!why.isEmpty())
            throw Failure(why + kNothingWritten);
    }
    // Has to follow the loop, which has then made sure that the key can be parsed;
    // checkServerFileFormat() uses it without testing.
    if (connectionChanged)
        checkServerFileFormat();
    // Runs for every validation, even when neither TLS nor CA was changed, unlike the staff check
    // after it.
    checkConnectionSecurity();
    checkStaffOperations(changed);
    checkFilesMayBeWritten(changed);
}

// TLS=exigir is met only with the authority's certificate: without it no connection is made.
void SettingsStore::checkConnectionSecurity() const
{
    try {
        const ErpConnectionSecurity::Settings security = connectionSecurity();
        // Called only to see whether it throws; the options themselves are dropped. Whatever
        // Failure it raises is replaced by one message on the TLS setting.
        ErpConnectionSecurity::connectOptions(security.mode, security.caFile);
    } catch (const Failure &) {
        throw Failure(refusal(definition(kTlsKey), m_values.value(kTlsKey),
                              QStringLiteral("exigir precisa do certificado da autoridade em "
                                             "ERP/CA")) +
                      kNothingWritten);
    }
}

// Money operations rest on their pass phrase: without one they would be asked of nobody. Only a
// change of either is refused, so that a file edited by hand does not block other settings.
void SettingsStore::checkStaffOperations(const QStringList &changed) const
{
    if (!changed.contains(kStaffOperationsKey) && !changed.contains(kStaffPassPhraseKey))
        return;
    // Looks at the final values, so clearing the pass phrase while the operations stay on is
    // refused just like switching them on without one. Setting both in one save is accepted.
    if (m_values.value(kStaffOperationsKey) == QLatin1String("1") &&
        m_values.value(kStaffPassPhraseKey).isEmpty())
        throw Failure(refusal(definition(kStaffOperationsKey), QString(),
                              QStringLiteral("os lançamentos só podem ser ligados com a senha de "
                                             "lançamentos preenchida")) +
                      kNothingWritten);
}

// Built from the edited values, not the saved ones, so the TLS settings can be tried before they
// are written.
ErpConnectionSecurity::Settings SettingsStore::connectionSecurity() const
{
    ErpConnectionSecurity::Settings security;
    // An unreadable mode is not reported from here; tlsMode() refuses it when the setting is
    // changed.
    ErpConnectionSecurity::parseMode(m_values.value(kTlsKey), security.mode);
    security.caFile = m_values.value(kCaKey).trimmed();
    return security;
}

// The server file scrambles its values with the key; some values it cannot carry.
void SettingsStore::checkServerFileFormat() const
{
    // The caller must have checked the key already: dereferencing an empty optional is undefined
    // behaviour.
    const quint8 key = *ServerConfigFile::parseKey(m_values.value(kScrambleKey));
    for (const Definition &entry : definitions()) {
        if (entry.place != Place::ServerFile)
            continue;
        const QString value = m_values.value(entry.name);
        // The key takes part in the decision, so after a change of key alone, values that were not
        // edited are examined again too.
        const QString why = ServerConfigFile::valueRefusal(value, key, entry.name == kPortKey);
        if (!why.isEmpty())
            throw Failure(refusal(entry, value, why) + kNothingWritten);
    }
}

void SettingsStore::checkFilesMayBeWritten(const QStringList &changed) const
{
    for (const Place place : {Place::Installation, Place::ErpIni, Place::Chat}) {
        // Only files that will receive a change are tested, so a damaged chat file does not stop a
        // change to the service settings.
        const bool touched = std::any_of(changed.begin(), changed.end(), [&](const QString &key) {
            return definition(key).place == place;
        });
        if (!touched)
            continue;
        // Opened anew, so the answer reflects the file as it is now and not as it was when the
        // store was loaded.
        const IniFile ini(QDir(m_folder).filePath(fileName(place)));
        if (!ini.saveRefusal().isEmpty())
            throw Failure(ini.saveRefusal() + QLatin1Char('.') + kNothingWritten);
    }
}

// Gives the connection as currently edited, saved or not. Its refusals lack the "Nada foi
// gravado." ending, since the profile can be asked for without saving.
ServerProfile SettingsStore::serverProfile() const
{
    // These checks come first because the port is dereferenced below without another test.
    for (const QString &key : {kHostKey, kPortKey, kDatabaseKey, kUserKey, kPasswordKey}) {
        const QString why = valueRefusal(definition(key), m_values.value(key));
        if (!why.isEmpty())
            throw Failure(why);
    }
    ServerProfile profile;
    profile.host = m_values.value(kHostKey).trimmed();
    profile.port = *ServerConfigFile::parsePort(m_values.value(kPortKey));
    profile.database = m_values.value(kDatabaseKey).trimmed();
    profile.user = m_values.value(kUserKey).trimmed();
    // Not trimmed, unlike the other texts: a blank at either end may belong to the password.
    profile.password = m_values.value(kPasswordKey);
    return profile;
}

QStringList SettingsStore::save()
{
    // Throws before any file is touched. The writes below also rely on it, as they dereference the
    // parsed key and convert the inactivity time without testing them.
    validate();
    const QStringList changed = changedKeys();
    const bool connectionChanged =
        std::any_of(changed.begin(), changed.end(),
                    [](const QString &key) { return definition(key).connection; });
    // The server file first: ERP.INI and the key point at it only once it is there.
    if (connectionChanged)
        writeServerFile();
    // Each call receives the whole list and picks out the settings of its own file.
    writeIniValues(fileName(Place::ErpIni), changed);
    writeIniValues(fileName(Place::Installation), changed);
    writeIniValues(fileName(Place::Chat), changed);
    // Reached only when every write returned normally. If one throws, the settings still count as
    // changed, and the next save() tries all of them again.
    m_saved = m_values;
    return changed;
}

void SettingsStore::writeServerFile()
{
    // The name follows the edited profile, so renaming the profile writes a new file and leaves
    // the old one in place.
    const QString name = ServerConfigFile::fileName(m_values.value(kProfileKey));
    // All the connection values are written, not just the edited ones, because the whole file is
    // scrambled with a single key.
    ServerConfigFile::write(QDir(m_folder).filePath(name), serverProfile(),
                            *ServerConfigFile::parseKey(m_values.value(kScrambleKey)));
}

void SettingsStore::writeIniValues(const QString &name, const QStringList &changed)
{
    IniFile ini(QDir(m_folder).filePath(name));
    // Pontuaro.ini holds the shop's secrets. ERP.INI and ConfTParlo.ini belong to the ERP and
    // to the browser runtime, which other programs of the shop read: they keep their mode.
    ini.setOwnerOnly(name == fileName(Place::Installation));
    for (const QString &key : changed) {
        const Definition &entry = definition(key);
        // Server file settings are skipped explicitly: they have no section or key that an INI
        // file could use.
        if (entry.place == Place::ServerFile || fileName(entry.place) != name)
            continue;
        // Section and key come from the table, not from the setting's public name, and
        // storedValue() turns minutes back into milliseconds.
        ini.saveValueLine(entry.section, entry.iniKey, storedValue(entry, m_values.value(key)));
    }
}
