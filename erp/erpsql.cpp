#include "erp/erpsql.h"

namespace ErpSql {

const QString kShopParameters = QStringLiteral(
    "select codigo, fantasia, fone, cnpj, credito_coeficiente, credito_minimo, tabelapadrao, "
    "endereco, numero, bairro, cidade, uf, cep, email, site, insc_estadual, "
    "databaseatendimento, tipoatendimento, google_chave, dataatual, tipomovpadrao, "
    "historico_venda, condicao from parametros where empresa = :empresa");
const QString kShopProductionParameters =
    QStringLiteral("select * from parametros_producao where empresa = :empresa");
const QString kChainShopPhones = QStringLiteral("select empresa, fone from parametros");

const std::vector<SchemaAddition> kSchemaAdditions = {
    {QStringLiteral("tbl_listanegra"), QString(),
     QStringLiteral(
         "CREATE TABLE tbl_listanegra (  listaNegra_id int(11) NOT NULL AUTO_INCREMENT,  "
         "listaNegra_fone varchar(20) DEFAULT NULL,  PRIMARY KEY (listaNegra_id)) "
         "ENGINE=InnoDB DEFAULT CHARSET=utf8;")},
    {QStringLiteral("tbl_cardapio"), QString(),
     QStringLiteral("CREATE TABLE tbl_cardapio (   cardapio_id int(11) NOT NULL AUTO_INCREMENT,   "
                    "cardapio_imagem longblob,   PRIMARY KEY (cardapio_id) ) ENGINE=InnoDB "
                    "AUTO_INCREMENT=0 DEFAULT CHARSET=utf8; ")},
    {QStringLiteral("tbl_endereco"), QString(),
     QStringLiteral("CREATE TABLE tbl_endereco (   endereco_id int(11) NOT NULL AUTO_INCREMENT,   "
                    "endereco_imagem longblob,   PRIMARY KEY (endereco_id) ) ENGINE=InnoDB "
                    "AUTO_INCREMENT=0 DEFAULT CHARSET=utf8; ")},
    {QStringLiteral("tbl_linhacadastro"), QString(),
     QStringLiteral("CREATE TABLE tbl_linhacadastro (  linhaCadastro_linha varchar(20) NOT NULL,  "
                    "linhaCadastro_vezes int(11) NOT NULL DEFAULT 1,  linhaCadastro_dono "
                    "varchar(32) DEFAULT NULL,  PRIMARY KEY (linhaCadastro_linha)) ENGINE=InnoDB "
                    "DEFAULT CHARSET=utf8;")},
    {QStringLiteral("tbl_linhacadastro"), QStringLiteral("linhaCadastro_dono"),
     QStringLiteral("alter table tbl_linhacadastro add(linhaCadastro_dono varchar(32) );")},
    {QStringLiteral("items_atendimento"), QStringLiteral("id_conversa"),
     QStringLiteral("alter table items_atendimento add(id_conversa varchar(30) );")},
    {QStringLiteral("pedido"), QStringLiteral("id_conversa"),
     QStringLiteral("alter table pedido add(id_conversa varchar(30) );")},
};
const QString kTableExists =
    QStringLiteral("select count(*) from information_schema.tables where table_schema = "
                   "database() and table_name = :tabela");
const QString kColumnExists =
    QStringLiteral("select count(*) from information_schema.columns where table_schema = "
                   "database() and table_name = :tabela and column_name = :coluna");

const QString kCustomersOnTail =
    QStringLiteral("select codigo, razao, fone1, fone2 from cliente "
                   "where (fone1 regexp :tail1 or fone2 regexp :tail2) "
                   "and ativo = 'S' and opcao = 'CLIENTE' order by codigo");
const QString kShopsOnTail = QStringLiteral("select codigo, nome, fone from empresa "
                                            "where fone regexp :tail and ativo = 'S' "
                                            "order by codigo");
const QString kCustomerByCode =
    QStringLiteral("select codigo, razao, fone1, fone2 from cliente "
                   "where codigo = :codigo and ativo = 'S' and opcao = 'CLIENTE'");
const QString kCustomersAfter = QStringLiteral(
    "select codigo, fone1, fone2 from cliente where codigo > :depois order by codigo");

const QString kCustomersBetween = QStringLiteral(
    "select codigo, fone1, fone2 from cliente where codigo between :de and :ate order by codigo");

QString customersAfterLimited(int rows)
{
    return kCustomersAfter + QStringLiteral(" limit %1").arg(rows);
}

const QString kInsertCustomer = QStringLiteral(
    "insert into cliente (data, tipo, opcao, usuario, origem_clie, ativo, fone1, fone2, razao, "
    "fantasia) values (curdate(), 1, 'CLIENTE', 1, 1, 'S', :fone1, :fone2, :razao, :fantasia)");
const QString kInsertCustomerWhileClaimed = QStringLiteral(
    "insert into cliente (data, tipo, opcao, usuario, origem_clie, ativo, fone1, fone2, razao, "
    "fantasia) select curdate(), 1, 'CLIENTE', 1, 1, 'S', :fone1, :fone2, :razao, :fantasia "
    "from tbl_linhacadastro where linhaCadastro_linha = :linha and linhaCadastro_dono = :dono");
const QString kInactiveCustomersOnTail =
    QStringLiteral("select codigo, razao, fone1, fone2 from cliente "
                   "where (fone1 regexp :tail1 or fone2 regexp :tail2) "
                   "and (ativo is null or ativo <> 'S') and opcao = 'CLIENTE' order by codigo");
const QString kClaimLine = QStringLiteral(
    "insert into tbl_linhacadastro (linhaCadastro_linha, linhaCadastro_dono) values (:linha, "
    ":dono) on duplicate key update linhaCadastro_vezes = linhaCadastro_vezes + 1, "
    "linhaCadastro_dono = values(linhaCadastro_dono)");
const QString kReadCommittedTransaction =
    QStringLiteral("set transaction isolation level read committed");
const QString kRepeatableReadTransaction =
    QStringLiteral("set transaction isolation level repeatable read");
const QString kBinaryLog = QStringLiteral("select @@log_bin, @@binlog_format");
const QString kLockLine = QStringLiteral("select get_lock(:nome, :segundos)");
const QString kUnlockLine = QStringLiteral("select release_lock(:nome)");
const QString kCurrentAccount = QStringLiteral("select current_user(), database()");
const QString kWsrepOn = QStringLiteral("select @@wsrep_on");
const QString kCausalReads = QStringLiteral("set session wsrep_sync_wait = 1");
const QString kNoCausalReads = QStringLiteral("set session wsrep_sync_wait = 0");
const QString kWsrepReady = QStringLiteral("show status like 'wsrep_ready'");

QString lockWaitSeconds(int seconds)
{
    return QStringLiteral("set session innodb_lock_wait_timeout = %1").arg(seconds);
}
const QString kColumnWidth =
    QStringLiteral("select character_maximum_length from information_schema.columns where "
                   "table_schema = database() and table_name = :tabela and column_name = :coluna");
const QString kCustomerPoints = QStringLiteral(
    "select sum(p.credito_coeficiente * creditos.credito) as credito, count(*) as linhas from "
    "creditos left outer join parametros p on p.empresa = creditos.empresa where "
    "creditos.cliente = :cliente");
const QString kCustomerPointsOfCompany =
    kCustomerPoints + QStringLiteral(" and creditos.empresa = :empresa");
const QString kOrderStatus = QStringLiteral("select status from pedido where codigo = :cod");
const QString kCancelPendingOrder =
    QStringLiteral("update pedido set status = \"C\" WHERE codigo = :cod and status = \"Z\" ");
const QString kInsertAddressPicture =
    QStringLiteral("INSERT INTO tbl_endereco (endereco_imagem) VALUES(:file) ");

QString tailPattern(const QString &tail)
{
    QStringList digits;
    for (const QChar digit : tail) {
        if (digit >= QLatin1Char('0') && digit <= QLatin1Char('9'))
            digits.append(QStringLiteral("(%1|[^ -~])").arg(digit));
    }
    return digits.join(QStringLiteral("[^0-9]*"));
}

QStringList all()
{
    QStringList statements = {kShopParameters,
                              kShopProductionParameters,
                              kChainShopPhones,
                              kTableExists,
                              kColumnExists,
                              kCustomersOnTail,
                              kShopsOnTail,
                              kCustomerByCode,
                              customersAfterLimited(1),
                              kCustomersBetween,
                              kInsertCustomer,
                              kInsertCustomerWhileClaimed,
                              kInactiveCustomersOnTail,
                              kClaimLine,
                              kReadCommittedTransaction,
                              kRepeatableReadTransaction,
                              kBinaryLog,
                              kLockLine,
                              kUnlockLine,
                              kCurrentAccount,
                              lockWaitSeconds(10),
                              kWsrepOn,
                              kCausalReads,
                              kNoCausalReads,
                              kWsrepReady,
                              kColumnWidth,
                              kCustomerPoints,
                              kCustomerPointsOfCompany,
                              kOrderStatus,
                              kCancelPendingOrder,
                              kInsertAddressPicture};
    for (const SchemaAddition &addition : kSchemaAdditions)
        statements.append(addition.statement);
    return statements;
}

} // namespace ErpSql
