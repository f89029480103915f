#include "erp/botdao.h"

#include "common/failure.h"
#include "common/inifile.h"
#include "common/userdialogs.h"
#include "erp/funcoes.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlError>
#include <QSqlField>
#include <QUuid>

#include <cmath>

TBotDAO *BotDAO = nullptr;

namespace {

const QString kErpIni = QStringLiteral("ERP.INI");
constexpr int kEmpresa = 1;

const QString kParametrosSql = QStringLiteral(
    "select codigo, fantasia, fone, cnpj, credito_coeficiente, credito_minimo, tabelapadrao, "
    "endereco, numero, bairro, cidade, uf, cep, email, site, insc_estadual, "
    "databaseatendimento, tipoatendimento, google_chave, dataatual, tipomovpadrao, "
    "historico_venda, condicao from parametros where empresa = :empresa");
const QString kParametrosProducaoSql =
    QStringLiteral("select * from parametros_producao where empresa = :empresa");

const QStringList kSchemaStatements = {
    QStringLiteral("CREATE TABLE tbl_listanegra (  listaNegra_id int(11) NOT NULL AUTO_INCREMENT,  "
                   "listaNegra_fone varchar(20) DEFAULT NULL,  PRIMARY KEY (listaNegra_id)) "
                   "ENGINE=InnoDB DEFAULT CHARSET=utf8;"),
    QStringLiteral("CREATE TABLE tbl_cardapio (   cardapio_id int(11) NOT NULL AUTO_INCREMENT,   "
                   "cardapio_imagem longblob,   PRIMARY KEY (cardapio_id) ) ENGINE=InnoDB "
                   "AUTO_INCREMENT=0 DEFAULT CHARSET=utf8; "),
    QStringLiteral("CREATE TABLE tbl_endereco (   endereco_id int(11) NOT NULL AUTO_INCREMENT,   "
                   "endereco_imagem longblob,   PRIMARY KEY (endereco_id) ) ENGINE=InnoDB "
                   "AUTO_INCREMENT=0 DEFAULT CHARSET=utf8; "),
    QStringLiteral("alter table items_atendimento add(id_conversa varchar(30) );"),
    QStringLiteral("alter table pedido add(id_conversa varchar(30) );"),
};

// Phone forms of a local number: an 8-digit number may be stored with the mobile "9" in front.
struct PhoneForms
{
    QString a;
    QString b;
};

PhoneForms phoneForms(const QString &local)
{
    if (local.size() == 8) {
        const QString plain = local.mid(0, 4) + QLatin1Char('-') + local.mid(4, 4);
        return {QLatin1Char('9') + plain, plain};
    }
    const QString form = local.mid(0, 5) + QLatin1Char('-') + local.mid(5, 4);
    return {form, form};
}

// The text cut to a column's width in UTF-16 units, without splitting an emoji; a width of 0
// (unknown) keeps it whole.
QString fittedToWidth(const QString &text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    QString fitted = text.left(width);
    if (fitted.back().isHighSurrogate())
        fitted.chop(1);
    return fitted;
}

// Client error codes of a connection that is gone: the next operation connects again.
bool isConnectionLost(const QSqlError &error)
{
    static const QStringList codes = {QStringLiteral("2002"), QStringLiteral("2003"),
                                      QStringLiteral("2006"), QStringLiteral("2013"),
                                      QStringLiteral("2055")};
    return error.type() == QSqlError::ConnectionError || codes.contains(error.nativeErrorCode());
}

QString errorText(const QSqlError &error)
{
    return error.text().trimmed();
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

} // namespace

TBotDAO::TBotDAO(QString folder, InstallationSettings settings, UserDialogs &dialogs)
    : m_folder(std::move(folder))
    , m_settings(std::move(settings))
    , m_dialogs(dialogs)
    , m_connectionName(QStringLiteral("erp-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    db.setHostName(QStringLiteral("localhost"));
    db.setPort(3306);
    db.setDatabaseName(QStringLiteral("erp"));
    db.setUserName(m_settings.defaultDatabaseUser);
    db.setPassword(m_settings.defaultDatabasePassword);
    // A server that is down must not hold the window for long; text travels as utf8mb4 and the
    // server converts it to and from the ERP's Latin-1 columns.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
    DataModuleCreate();
}

TBotDAO::~TBotDAO()
{
    DataModuleDestroy();
    closeConnection();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void TBotDAO::DataModuleCreate()
{
    QString profile;
    readErpIni(profile);
    try {
        applyServerConfiguration(profile);
        loadParameters();
        _CNPJ = parametro(QStringLiteral("cnpj"));
    } catch (const std::exception &error) {
        m_dialogs.showMessage(QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ") +
                                  failureText(error),
                              UserDialogs::Icon::Error);
    }
    upgradeSchema();
}

// The ERP owns ERP.INI: only a CNPJ the database gave, and the file lacks, is written, on its
// own line; an empty one (NULL in the database) never erases the stored one.
void TBotDAO::DataModuleDestroy()
{
    if (_CNPJ.isEmpty())
        return;
    IniFile ini(QDir(m_folder).filePath(kErpIni));
    const QString section = QStringLiteral("ATUALIZADOR");
    const QString key = QStringLiteral("CNPJ");
    if (ini.contains(section, key) && ini.value(section, key) == _CNPJ)
        return;
    try {
        ini.saveValueLine(section, key, _CNPJ);
    } catch (const Failure &failure) {
        qWarning("%s", qPrintable(failure.text()));
    }
}

void TBotDAO::readErpIni(QString &profile)
{
    const IniFile ini(QDir(m_folder).filePath(kErpIni));
    // A damaged file reads as far as it goes (or as empty) and is never rewritten; the shop
    // learns why before the failures that follow from it.
    if (!ini.saveRefusal().isEmpty())
        m_dialogs.showMessage(ini.saveRefusal() + QStringLiteral("; ele não será alterado."),
                              UserDialogs::Icon::Warning);
    profile = ini.value(QStringLiteral("SERVIDOR"), QStringLiteral("SERVIDOR LOGADO"));
    _CNPJ = ini.value(QStringLiteral("ATUALIZADOR"), QStringLiteral("CNPJ"));
}

void TBotDAO::applyServerConfiguration(const QString &profile)
{
    const QString fileName = ServerConfigFile::fileName(profile);
    m_configurationLines =
        ServerConfigFile::lines(readWholeFile(QDir(m_folder).filePath(fileName)));

    if (!m_settings.cfgScrambleKey)
        throw Failure(QStringLiteral("A chave do arquivo %1 (ChaveCFG) não está configurada em %2")
                          .arg(fileName, QLatin1String(InstallationSettings::kFileName)));
    const quint8 key = *m_settings.cfgScrambleKey;
    const auto value = [&](ServerConfigFile::Line line) {
        return ServerConfigFile::value(m_configurationLines, line, key, fileName);
    };

    // One after the other: values set before a failing line stay set.
    closeConnection();
    QSqlDatabase db = database();
    db.setDatabaseName(value(ServerConfigFile::DatabaseLine));
    db.setHostName(value(ServerConfigFile::HostLine));
    db.setPort(ServerConfigFile::port(m_configurationLines, key, fileName));
    db.setUserName(value(ServerConfigFile::UserLine));
    db.setPassword(value(ServerConfigFile::PasswordLine));
}

void TBotDAO::loadParameters()
{
    QSqlQuery &parametros = run(kParametrosSql, {{QStringLiteral(":empresa"), kEmpresa}});
    m_parametros = parametros.next() ? parametros.record() : QSqlRecord();
    run(kParametrosProducaoSql, {{QStringLiteral(":empresa"), kEmpresa}});
}

void TBotDAO::upgradeSchema()
{
    // The statements fail harmlessly when the additions exist already; without a connection
    // there is nothing to upgrade.
    try {
        ensureOpen();
    } catch (const Failure &) {
        return;
    }
    for (const QString &statement : kSchemaStatements) {
        QSqlQuery query(database());
        query.exec(statement);
    }
}

QSqlDatabase TBotDAO::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void TBotDAO::ensureOpen()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    // Statements of a connection that is gone do not run on the next one.
    m_statements.clear();
    if (!db.open()) {
        const QString text = errorText(db.lastError());
        db.close();
        throw Failure(text);
    }
}

void TBotDAO::closeConnection()
{
    m_statements.clear();
    database().close();
}

QSqlQuery &TBotDAO::run(const QString &sql, const QVariantMap &values)
{
    ensureOpen();
    QSqlQuery &query = preparedStatement(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(it.key(), it.value());
    if (!query.exec())
        statementFailed(sql, query.lastError());
    return query;
}

QSqlQuery &TBotDAO::preparedStatement(const QString &sql)
{
    const auto prepared = m_statements.find(sql);
    if (prepared != m_statements.end())
        return prepared->second;
    QSqlQuery query(database());
    if (!query.prepare(sql))
        statementFailed(sql, query.lastError());
    return m_statements.emplace(sql, std::move(query)).first->second;
}

void TBotDAO::statementFailed(const QString &sql, const QSqlError &error)
{
    const QString text = errorText(error);
    // A statement that failed is prepared afresh next time.
    m_statements.erase(sql);
    if (isConnectionLost(error))
        closeConnection();
    throw Failure(text);
}

QSqlQuery &TBotDAO::runReportingSql(const QString &sql, const QVariantMap &values)
{
    try {
        return run(sql, values);
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("Erro na execução do SQL: \r \"") + sql +
                      QStringLiteral("\" \r ERRO: ") + failure.text());
    }
}

QString TBotDAO::RetornaValor(const QString &sql, const QString &tipo)
{
    QSqlQuery &query = runReportingSql(sql);
    if (tipo == QLatin1String("E"))
        return QStringLiteral("OK");
    return query.next() ? query.value(0).toString() : QString();
}

QString TBotDAO::retornaFoneTratado(const QString &fone)
{
    return fone.mid(4);
}

int TBotDAO::verificaCliente(const QString &telefone, QString &nome, QString &loja)
{
    const PhoneForms forms = phoneForms(retornaFoneTratado(telefone));
    const QVariantMap phones = {{QStringLiteral(":a1"), forms.a},
                                {QStringLiteral(":b1"), forms.b},
                                {QStringLiteral(":a2"), forms.a},
                                {QStringLiteral(":b2"), forms.b}};

    QSqlQuery &customer = run(
        QStringLiteral("select cliente.codigo, cliente.razao, cidade.nome as nomecidade, "
                       "cliente.latitude, cliente.longitude from cliente "
                       "left join cidade on cidade.codigo = cliente.cidade "
                       "where (cliente.fone2 = :a1 or cliente.fone2 = :b1 or cliente.fone1 = :a2 "
                       "or cliente.fone1 = :b2) and cliente.ativo = 'S' "
                       "and cliente.opcao = 'CLIENTE'"),
        phones);
    if (customer.next()) {
        nome = customer.value(1).toString();
        loja = QStringLiteral("N");
        return customer.value(0).toInt();
    }

    QSqlQuery &shop = run(QStringLiteral("select codigo, nome from empresa where (fone = :a1 or "
                                         "fone = :b1) and ativo = 'S'"),
                          {{QStringLiteral(":a1"), forms.a}, {QStringLiteral(":b1"), forms.b}});
    if (shop.next()) {
        nome = shop.value(1).toString();
        loja = QStringLiteral("S");
        return shop.value(0).toInt();
    }

    nome.clear();
    loja = QStringLiteral("N");
    return 0;
}

QString TBotDAO::validaCliente(const QString &telefone, QString &nome)
{
    const PhoneForms forms = phoneForms(telefone);
    QSqlQuery &customer =
        run(QStringLiteral("select codigo, razao from cliente where (fone2 = :a1 or fone2 = :b1 or "
                           "fone1 = :a2 or fone1 = :b2) and ativo = 'S' and opcao = 'CLIENTE'"),
            {{QStringLiteral(":a1"), forms.a},
             {QStringLiteral(":b1"), forms.b},
             {QStringLiteral(":a2"), forms.a},
             {QStringLiteral(":b2"), forms.b}});
    if (customer.next()) {
        nome = customer.value(1).toString();
        return customer.value(0).toString();
    }
    nome.clear();
    return {};
}

int TBotDAO::GravaCliente(const QString &telefone, const QString &nome)
{
    const QString local = retornaFoneTratado(telefone);
    const QString phone = local.size() == 8 ? local.mid(0, 4) + QLatin1Char('-') + local.mid(4, 4)
                                            : local.mid(0, 5) + QLatin1Char('-') + local.mid(5, 4);
    const QString insert = QStringLiteral(
        "insert into cliente (data, tipo, opcao, usuario, origem_clie, ativo, fone1, fone2, razao, "
        "fantasia) values (curdate(), 1, 'CLIENTE', 1, 1, 'S', :fone1, :fone2, :razao, :fantasia)");
    // A strict server refuses a name longer than its column, and the newcomer would never be
    // registered: the name is cut to the column, as servers that are not strict do.
    const QString razao = fittedToWidth(
        QLatin1Char(' ') + nome, columnWidth(QStringLiteral("cliente"), QStringLiteral("razao")));
    const QString fantasia =
        fittedToWidth(nome, columnWidth(QStringLiteral("cliente"), QStringLiteral("fantasia")));
    runReportingSql(insert, {{QStringLiteral(":fone1"), phone},
                             {QStringLiteral(":fone2"), phone},
                             {QStringLiteral(":razao"), razao},
                             {QStringLiteral(":fantasia"), fantasia}});

    QSqlQuery &created = run(QStringLiteral("select codigo from cliente where fone2 = :fone "
                                            "order by codigo desc limit 1"),
                             {{QStringLiteral(":fone"), phone}});
    return created.next() ? created.value(0).toInt() : 0;
}

int TBotDAO::columnWidth(const QString &table, const QString &column)
{
    const QString name = table + QLatin1Char('.') + column;
    const auto known = m_columnWidths.constFind(name);
    if (known != m_columnWidths.constEnd())
        return *known;
    QSqlQuery &query =
        run(QStringLiteral("select character_maximum_length from "
                           "information_schema.columns where table_schema = "
                           "database() and table_name = :tabela and column_name = "
                           ":coluna"),
            {{QStringLiteral(":tabela"), table}, {QStringLiteral(":coluna"), column}});
    const int width = query.next() ? query.value(0).toInt() : 0;
    m_columnWidths.insert(name, width);
    return width;
}

QString TBotDAO::consultaPontos(const QString &vIDCliente)
{
    QSqlQuery &points =
        run(QStringLiteral("select (p.credito_coeficiente * creditos.credito) as "
                           "credito  from creditos  left outer join parametros p on "
                           "p.empresa = creditos.empresa  where creditos.cliente = "
                           ":cliente "),
            {{QStringLiteral(":cliente"), vIDCliente}});
    if (!points.next())
        return {};
    const double credit = points.value(0).toDouble();
    return QString::number(static_cast<qint64>(std::trunc(credit)));
}

bool TBotDAO::verificaStatusPedido(int vIDPedido)
{
    const QVariantMap order = {{QStringLiteral(":cod"), vIDPedido}};
    QSqlQuery &status = run(QStringLiteral("select status from pedido where codigo = :cod"), order);
    if (!status.next() || status.value(0).toString() != QLatin1String("Z"))
        return false;
    QSqlQuery &cancel = run(QStringLiteral("update pedido set status = \"C\" WHERE codigo = :cod "
                                           "and status = \"Z\" "),
                            order);
    // Only a row that was still pending counts as cancelled by us.
    return cancel.numRowsAffected() > 0;
}

void TBotDAO::RegistrarEndereco(const QByteArray &vFileStream)
{
    run(QStringLiteral("INSERT INTO tbl_endereco (endereco_imagem) VALUES(:file) "),
        {{QStringLiteral(":file"), vFileStream}});
}

ServerProfile TBotDAO::connectionSettings() const
{
    const QSqlDatabase db = database();
    return {db.databaseName(), db.hostName(), db.userName(), db.password(), db.port()};
}

QString TBotDAO::parametro(const QString &column) const
{
    const QSqlField field = m_parametros.field(column);
    if (field.isNull() || !field.isValid())
        return {};
    if (field.metaType().id() == QMetaType::Double || field.metaType().id() == QMetaType::Float) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(field.value().toDouble(), 'g', 15);
    }
    return field.value().toString();
}
