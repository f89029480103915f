/*
 * Holds the SQL that the program runs on the ERP's database: fixed texts with named placeholders,
 * three small functions for the parts that are built at run time, and the table and column
 * additions the program's own data needs. Nothing here runs a statement; values are bound by
 * whoever prepares it. Several statements work only as a set inside one transaction: a locking
 * read or an upsert comes first, then the write that relies on it. Repeated messages are absorbed
 * by unique keys in the tables together with upserts that change nothing. Texts built from other
 * constants must stand below them, because constants in one source file are initialised from top
 * to bottom.
 */
#include "erp/erpsql.h"

namespace ErpSql {

// The columns are named one by one, so a parametros table that lacks any of them makes the whole
// statement fail instead of returning the rest.
const QString kShopParameters = QStringLiteral(
    "select codigo, fantasia, fone, cnpj, credito_coeficiente, credito_minimo, tabelapadrao, "
    "endereco, numero, bairro, cidade, uf, cep, email, site, insc_estadual, "
    "databaseatendimento, tipoatendimento, google_chave, dataatual, tipomovpadrao, "
    "historico_venda, condicao from parametros where empresa = :empresa");
// Takes whatever columns the table has, unlike the shop parameters above; a reader must go by
// column name, since neither the set nor the order of columns is fixed here.
const QString kShopProductionParameters =
    QStringLiteral("select * from parametros_producao where empresa = :empresa");
// There is no filter, so the asking shop's own row comes back among the others.
const QString kChainShopPhones = QStringLiteral("select empresa, fone from parametros");

// Each entry gives a table, a column and the statement that adds it; an entry without a column
// creates the whole table. Order matters: tbl_linhacadastro is created before the entry for its
// linhaCadastro_dono column, which serves a table that already exists without it, as a new one has
// the column from the start. The unique keys over chat and message are part of the logic: the
// upserts below rely on them to recognise a message written twice, so dropping one would let
// duplicates in.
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
    {QStringLiteral("tbl_lancamento"), QString(),
     QStringLiteral(
         "CREATE TABLE tbl_lancamento (  lancamento_id int(11) NOT NULL AUTO_INCREMENT,  "
         "lancamento_cliente int(11) NOT NULL,  lancamento_empresa int(11) NOT NULL,  "
         "lancamento_tipo char(1) NOT NULL,  lancamento_pontos double NOT NULL,  "
         "lancamento_valor decimal(12,2) NOT NULL,  lancamento_saldo double NOT NULL,  "
         "lancamento_lojista varchar(20) NOT NULL,  lancamento_chat varchar(64) NOT NULL,  "
         "lancamento_mensagem varchar(128) NOT NULL,  lancamento_data datetime NOT NULL,  "
         "PRIMARY KEY (lancamento_id),  UNIQUE KEY uk_lancamento_mensagem (lancamento_chat, "
         "lancamento_mensagem),  KEY idx_lancamento_cliente (lancamento_cliente),  KEY "
         "idx_lancamento_lojista (lancamento_lojista, lancamento_data)) ENGINE=InnoDB DEFAULT "
         "CHARSET=utf8;")},
    {QStringLiteral("tbl_lancamentocliente"), QString(),
     QStringLiteral("CREATE TABLE tbl_lancamentocliente (  lancamentoCliente_cliente int(11) NOT "
                    "NULL,  lancamentoCliente_vezes int(11) NOT NULL DEFAULT 1,  PRIMARY KEY "
                    "(lancamentoCliente_cliente)) ENGINE=InnoDB DEFAULT CHARSET=utf8;")},
    // utf8mb4: the proof of a choice is the text the customer was shown, emoji and all.
    {QStringLiteral("tbl_consentimento"), QString(),
     QStringLiteral(
         "CREATE TABLE tbl_consentimento (  consentimento_id int(11) NOT NULL AUTO_INCREMENT,  "
         "consentimento_linha varchar(64) NOT NULL,  consentimento_ofertas char(1) NOT NULL,  "
         "consentimento_chat varchar(64) NOT NULL,  consentimento_mensagem varchar(120) NOT "
         "NULL,  consentimento_data datetime NOT NULL,  consentimento_texto varchar(1000) NOT "
         "NULL,  PRIMARY KEY (consentimento_id),  UNIQUE KEY uk_consentimento_mensagem "
         "(consentimento_chat, consentimento_mensagem),  KEY idx_consentimento_linha "
         "(consentimento_linha, consentimento_id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;")},
    {QStringLiteral("tbl_solicitacao"), QString(),
     QStringLiteral(
         "CREATE TABLE tbl_solicitacao (  solicitacao_id int(11) NOT NULL AUTO_INCREMENT,  "
         "solicitacao_tipo char(1) NOT NULL,  solicitacao_linha varchar(64) NOT NULL,  "
         "solicitacao_cliente int(11) NOT NULL DEFAULT 0,  solicitacao_empresa int(11) NOT "
         "NULL,  solicitacao_texto varchar(255) NOT NULL,  solicitacao_chat varchar(64) NOT "
         "NULL,  solicitacao_mensagem varchar(120) NOT NULL,  solicitacao_data datetime NOT "
         "NULL,  solicitacao_prazo date NOT NULL,  solicitacao_concluida datetime DEFAULT NULL,  "
         "PRIMARY KEY (solicitacao_id),  UNIQUE KEY uk_solicitacao_mensagem (solicitacao_chat, "
         "solicitacao_mensagem),  KEY idx_solicitacao_linha (solicitacao_linha, "
         "solicitacao_tipo),  KEY idx_solicitacao_aberta (solicitacao_empresa, "
         "solicitacao_concluida)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;")},
    {QStringLiteral("tbl_codigoindicacao"), QString(),
     QStringLiteral("CREATE TABLE tbl_codigoindicacao (  codigoIndicacao_cliente int(11) NOT "
                    "NULL,  codigoIndicacao_codigo varchar(8) NOT NULL,  PRIMARY KEY "
                    "(codigoIndicacao_cliente),  UNIQUE KEY uk_codigoindicacao "
                    "(codigoIndicacao_codigo)) ENGINE=InnoDB DEFAULT CHARSET=utf8;")},
    {QStringLiteral("tbl_indicacao"), QString(),
     QStringLiteral("CREATE TABLE tbl_indicacao (  indicacao_amigo int(11) NOT NULL,  "
                    "indicacao_indicador int(11) NOT NULL,  indicacao_data datetime NOT NULL,  "
                    "indicacao_lancamento int(11) DEFAULT NULL,  PRIMARY KEY (indicacao_amigo),  "
                    "KEY idx_indicacao_indicador (indicacao_indicador)) ENGINE=InnoDB DEFAULT "
                    "CHARSET=utf8;")},
    {QStringLiteral("items_atendimento"), QStringLiteral("id_conversa"),
     QStringLiteral("alter table items_atendimento add(id_conversa varchar(30) );")},
    {QStringLiteral("pedido"), QStringLiteral("id_conversa"),
     QStringLiteral("alter table pedido add(id_conversa varchar(30) );")},
};
// Counts 1 or 0 within the connection's current database only, so a table of the same name in
// another schema of the server does not count.
const QString kTableExists =
    QStringLiteral("select count(*) from information_schema.tables where table_schema = "
                   "database() and table_name = :tabela");
const QString kColumnExists =
    QStringLiteral("select count(*) from information_schema.columns where table_schema = "
                   "database() and table_name = :tabela and column_name = :coluna");

// The phone is in either of two columns, and each has its own placeholder; both take the same
// pattern from tailPattern. The parentheses are needed because "and" binds tighter than "or":
// without them an inactive row would match through fone1.
const QString kCustomersOnTail =
    QStringLiteral("select codigo, razao, fone1, fone2 from cliente "
                   "where (fone1 regexp :tail1 or fone2 regexp :tail2) "
                   "and ativo = 'S' and opcao = 'CLIENTE' order by codigo");
const QString kShopsOnTail = QStringLiteral("select codigo, nome, fone from empresa "
                                            "where fone regexp :tail and ativo = 'S' "
                                            "order by codigo");
// Gives the same columns under the same conditions as the search by tail, so a code whose row has
// become inactive yields no row.
const QString kCustomerByCode =
    QStringLiteral("select codigo, razao, fone1, fone2 from cliente "
                   "where codigo = :codigo and ativo = 'S' and opcao = 'CLIENTE'");
// Reads on from the last code already seen. The comparison is strict, so that row is not read
// twice. Neither ativo nor opcao is tested: inactive rows and rows that are not customers come
// too.
const QString kCustomersAfter = QStringLiteral(
    "select codigo, fone1, fone2 from cliente where codigo > :depois order by codigo");

// Both ends are included: from 100 to 200 covers codes 100 and 200 themselves. As above, inactive
// rows are not left out.
const QString kCustomersBetween = QStringLiteral(
    "select codigo, fone1, fone2 from cliente where codigo between :de and :ate order by codigo");

// One page of the walk over the customers. Binding :depois to the last codigo of a page gives the
// next one, and a page with fewer rows than asked is the last. The order by codigo in the base
// text is what makes this work; without it a limit could skip rows.
QString customersAfterLimited(int rows)
{
    return kCustomersAfter + QStringLiteral(" limit %1").arg(rows);
}

// The fixed 'S' and 'CLIENTE' are the values the searches above ask for, so a new customer is
// found by them as soon as the row is committed.
const QString kInsertCustomer = QStringLiteral(
    "insert into cliente (data, tipo, opcao, usuario, origem_clie, ativo, fone1, fone2, razao, "
    "fantasia) values (curdate(), 1, 'CLIENTE', 1, 1, 'S', :fone1, :fone2, :razao, :fantasia)");
// The same row as above, but selected from the line's claim. The line is the primary key of
// tbl_linhacadastro, so the select gives one row while :dono still holds the claim and none after
// another took it; then nothing is inserted and no error is raised, which makes the affected row
// count the answer.
const QString kInsertCustomerWhileClaimed = QStringLiteral(
    "insert into cliente (data, tipo, opcao, usuario, origem_clie, ativo, fone1, fone2, razao, "
    "fantasia) select curdate(), 1, 'CLIENTE', 1, 1, 'S', :fone1, :fone2, :razao, :fantasia "
    "from tbl_linhacadastro where linhaCadastro_linha = :linha and linhaCadastro_dono = :dono");
// The counterpart of the search by tail. The null test is needed because null <> 'S' is not true
// in SQL, and a row with no ativo value would be found by neither search.
const QString kInactiveCustomersOnTail =
    QStringLiteral("select codigo, razao, fone1, fone2 from cliente "
                   "where (fone1 regexp :tail1 or fone2 regexp :tail2) "
                   "and (ativo is null or ativo <> 'S') and opcao = 'CLIENTE' order by codigo");
const QString kClaimHeld =
    QStringLiteral("select count(*) from tbl_linhacadastro where linhaCadastro_linha = :linha and "
                   "linhaCadastro_dono = :dono");
// Takes the line whether or not somebody holds it: the last to claim becomes the owner. If A
// claims and then B, linhaCadastro_dono is B, and the insert that depends on A's claim finds no
// row. Inside a transaction the upsert also keeps the row locked until the end, so a second claim
// of the same line waits.
const QString kClaimLine = QStringLiteral(
    "insert into tbl_linhacadastro (linhaCadastro_linha, linhaCadastro_dono) values (:linha, "
    ":dono) on duplicate key update linhaCadastro_vezes = linhaCadastro_vezes + 1, "
    "linhaCadastro_dono = values(linhaCadastro_dono)");
// Without "session" this applies to the next transaction only, so it has to run before that
// transaction begins; MySQL refuses it inside one.
const QString kReadCommittedTransaction =
    QStringLiteral("set transaction isolation level read committed");
// Plain selects in such a transaction keep seeing the snapshot of its first read, while "for
// update" reads see the newest committed rows.
const QString kRepeatableReadTransaction =
    QStringLiteral("set transaction isolation level repeatable read");
// With the binary log on and its format STATEMENT, InnoDB refuses writes under read committed;
// these two values tell whether that level can be used.
const QString kBinaryLog = QStringLiteral("select @@log_bin, @@binlog_format");
// Answers 1 when the lock was obtained, 0 when the seconds ran out and null on an error. The lock
// belongs to the connection and not to a transaction: a commit does not release it, and the
// release must run on the same connection.
const QString kLockLine = QStringLiteral("select get_lock(:nome, :segundos)");
const QString kUnlockLine = QStringLiteral("select release_lock(:nome)");
// current_user() is the account the server matched, whose grants apply; it can differ from the
// user name given at login.
const QString kCurrentAccount = QStringLiteral("select current_user(), database()");
// A server built without Galera support does not know this variable, and the statement then fails
// instead of answering 0.
const QString kWsrepOn = QStringLiteral("select @@wsrep_on");
// Makes reads on this connection wait until the cluster node has applied the writes that came
// before them. It costs time on each read and stays in force for the session until the next
// statement turns it off.
const QString kCausalReads = QStringLiteral("set session wsrep_sync_wait = 1");
const QString kNoCausalReads = QStringLiteral("set session wsrep_sync_wait = 0");
// The row holds the variable's name first and its value second; a server without wsrep returns no
// row.
const QString kWsrepReady = QStringLiteral("show status like 'wsrep_ready'");

// Limits how long a statement of this session waits for a row lock. When the time runs out the
// statement fails, and by default InnoDB undoes only that statement, so the transaction is still
// open and the one who began it must end it.
QString lockWaitSeconds(int seconds)
{
    return QStringLiteral("set session innodb_lock_wait_timeout = %1").arg(seconds);
}
// The width is in characters, not bytes. It is null for a column that is not text, and there is no
// row when the column does not exist.
const QString kColumnWidth =
    QStringLiteral("select character_maximum_length from information_schema.columns where "
                   "table_schema = database() and table_name = :tabela and column_name = :coluna");
// Each shop's credit is weighted by that shop's own coefficient: 40 at 0.5 and 10 at 2 give 20 +
// 20 = 40, with linhas 2. There is always one row; a customer without credit rows gets a null sum
// and linhas 0. A shop missing from parametros adds nothing to the sum, yet its row is still
// counted.
const QString kCustomerPoints = QStringLiteral(
    "select sum(p.credito_coeficiente * creditos.credito) as credito, count(*) as linhas from "
    "creditos left outer join parametros p on p.empresa = creditos.empresa where "
    "creditos.cliente = :cliente");
// Appending works because the base text ends inside its where clause; a "group by" or "order by"
// added there would break this statement.
const QString kCustomerPointsOfCompany =
    kCustomerPoints + QStringLiteral(" and creditos.empresa = :empresa");
// The write matters for its lock, not its counter: the customer's row stays locked until the
// transaction ends, so two movements of one customer run one after the other. It also works for a
// customer who has no row in creditos yet, where a "for update" would find nothing to lock.
const QString kLockCustomerForLedger = QStringLiteral(
    "insert into tbl_lancamentocliente (lancamentoCliente_cliente) values (:cliente) on "
    "duplicate key update lancamentoCliente_vezes = lancamentoCliente_vezes + 1");
// Newest means the highest id, not the latest date, so two choices within the same second still
// have an order. No row means no choice was ever recorded.
const QString kLatestOffersChoice = QStringLiteral(
    "select consentimento_ofertas from tbl_consentimento where consentimento_linha = :linha "
    "order by consentimento_id desc limit 1");
// Assigning the id to itself makes a repeated message a no-op: the first row keeps its choice,
// time and text. Unlike "insert ignore", this does not turn other errors into warnings.
const QString kInsertOffersChoice = QStringLiteral(
    "insert into tbl_consentimento (consentimento_linha, consentimento_ofertas, "
    "consentimento_chat, consentimento_mensagem, consentimento_data, consentimento_texto) values "
    "(:linha, :ofertas, :chat, :mensagem, now(), :texto) on duplicate key update "
    "consentimento_id = consentimento_id");
const QString kOffersChoiceByMessage =
    QStringLiteral("select consentimento_id from tbl_consentimento where consentimento_chat = "
                   ":chat and consentimento_mensagem = :mensagem");
// The phone column has no unique key, so the count may be above 1, and adding without asking first
// can store the number twice.
const QString kBlockListCount =
    QStringLiteral("select count(*) from tbl_listanegra where listaNegra_fone = :fone");
const QString kBlockListAdd =
    QStringLiteral("insert into tbl_listanegra (listaNegra_fone) values (:fone)");
// Removes every row of the number, duplicates included.
const QString kBlockListRemove =
    QStringLiteral("delete from tbl_listanegra where listaNegra_fone = :fone");
const QString kRequestByMessage = QStringLiteral(
    "select solicitacao_id, solicitacao_prazo from tbl_solicitacao where solicitacao_chat = :chat "
    "and solicitacao_mensagem = :mensagem");
// Must run inside a transaction, as the lock ends with it. A second writer for the same line and
// kind waits here until the first has updated or closed the request, then sees the result. The
// line's request is found whichever shop recorded it.
const QString kOpenRequestOfLine = QStringLiteral(
    "select solicitacao_id, solicitacao_prazo from tbl_solicitacao where solicitacao_linha = "
    ":linha and solicitacao_tipo = :tipo and solicitacao_concluida is null order by "
    "solicitacao_id limit 1 for update");
// The deadline is left alone on purpose of the rule that the first one stays: a request due on the
// 16th is still due then after its text, message and time are replaced.
const QString kUpdateRequest = QStringLiteral(
    "update tbl_solicitacao set solicitacao_texto = :texto, solicitacao_chat = :chat, "
    "solicitacao_mensagem = :mensagem, solicitacao_data = now() where solicitacao_id = "
    ":protocolo");
// The deadline is counted on the server's clock: with 15 days, a request made on 1 March is due on
// 16 March. solicitacao_concluida is not given and stays null, which is what marks the request as
// open in the other statements.
const QString kInsertRequest = QStringLiteral(
    "insert into tbl_solicitacao (solicitacao_tipo, solicitacao_linha, solicitacao_cliente, "
    "solicitacao_empresa, solicitacao_texto, solicitacao_chat, solicitacao_mensagem, "
    "solicitacao_data, solicitacao_prazo) values (:tipo, :linha, :cliente, :empresa, :texto, "
    ":chat, :mensagem, now(), current_date + interval :dias day)");
const QString kOpenRequests = QStringLiteral(
    "select solicitacao_id, solicitacao_tipo, solicitacao_linha, solicitacao_cliente, "
    "solicitacao_texto, solicitacao_data, solicitacao_prazo from tbl_solicitacao where "
    "solicitacao_empresa = :empresa and solicitacao_concluida is null order by solicitacao_id");
// The null test keeps the time of the first closing and makes the affected row count tell whether
// the request was still open.
const QString kCloseRequest = QStringLiteral(
    "update tbl_solicitacao set solicitacao_concluida = now() where solicitacao_id = :protocolo "
    "and solicitacao_concluida is null");
const QString kCustomerSince = QStringLiteral("select data from cliente where codigo = :codigo");
const QString kReferralCodeOf =
    QStringLiteral("select codigoIndicacao_codigo from tbl_codigoindicacao where "
                   "codigoIndicacao_cliente = :cliente");
// Two keys can collide here: the customer already has a code, or the code belongs to somebody
// else. Both end quietly without a new row, so only reading the customer's code back tells which
// case it was: a row means she has a code, none means the code was taken and another must be
// tried.
const QString kInsertReferralCode = QStringLiteral(
    "insert into tbl_codigoindicacao (codigoIndicacao_cliente, codigoIndicacao_codigo) values "
    "(:cliente, :codigo) on duplicate key update codigoIndicacao_cliente = "
    "codigoIndicacao_cliente");
const QString kReferrerOfCode =
    QStringLiteral("select codigoIndicacao_cliente from tbl_codigoindicacao where "
                   "codigoIndicacao_codigo = :codigo");
// The friend is the primary key, so the first referrer stays and a later one changes nothing.
const QString kInsertReferral = QStringLiteral(
    "insert into tbl_indicacao (indicacao_amigo, indicacao_indicador, indicacao_data) values "
    "(:amigo, :indicador, now()) on duplicate key update indicacao_amigo = indicacao_amigo");
// Returns the referrer only while no ledger entry is noted. The lock makes a second transaction
// wait; once the first has marked the referral and committed, it finds no row, so the referral is
// not credited twice. The mark must therefore be set in the same transaction.
const QString kReferralToCredit =
    QStringLiteral("select indicacao_indicador from tbl_indicacao where indicacao_amigo = :amigo "
                   "and indicacao_lancamento is null for update");
const QString kMarkReferralCredited = QStringLiteral(
    "update tbl_indicacao set indicacao_lancamento = :lancamento where indicacao_amigo = :amigo");
// The unique key over chat and message allows one entry at most, which lets a repeated message be
// answered with the movement and balance first recorded.
const QString kLedgerByMessage = QStringLiteral(
    "select lancamento_id, lancamento_cliente, lancamento_tipo, lancamento_pontos, "
    "lancamento_valor, lancamento_saldo from tbl_lancamento where lancamento_chat = :chat and "
    "lancamento_mensagem = :mensagem");
const QString kCompanyRules = QStringLiteral(
    "select credito_coeficiente, credito_minimo from parametros where empresa = :empresa");
// A customer can have more than one row in a shop, so the balance is the sum over them; the fixed
// order makes the first row the same each time.
const QString kCompanyCreditRows =
    QStringLiteral("select codigo, credito from creditos where cliente = :cliente and empresa = "
                   ":empresa order by codigo");
// Run inside a transaction, it keeps the rows from changing between reading the balance and
// writing the new one.
const QString kCompanyCreditRowsForUpdate = kCompanyCreditRows + QStringLiteral(" for update");
const QString kInsertCreditRow = QStringLiteral(
    "insert into creditos (cliente, empresa, credito) values (:cliente, :empresa, :pontos)");
// The server does the addition on the stored value, so no balance read earlier is written back; a
// negative number of points lowers the credit.
const QString kAddToCreditRow =
    QStringLiteral("update creditos set credito = credito + :pontos where codigo = :codigo");
// A message already in the ledger leaves its first entry untouched and adds none. Since that
// raises no error, the credit rows must not be changed again on the strength of this statement
// having succeeded.
const QString kInsertLedgerEntry = QStringLiteral(
    "insert into tbl_lancamento (lancamento_cliente, lancamento_empresa, lancamento_tipo, "
    "lancamento_pontos, lancamento_valor, lancamento_saldo, lancamento_lojista, lancamento_chat, "
    "lancamento_mensagem, lancamento_data) values (:cliente, :empresa, :tipo, :pontos, :valor, "
    ":saldo, :lojista, :chat, :mensagem, now()) on duplicate key update lancamento_id = "
    "lancamento_id");
// Today starts at midnight on the server's clock. All kinds of movement and all shops are summed,
// and coalesce gives 0 where a sum over no rows would be null.
const QString kStaffAmountToday = QStringLiteral(
    "select coalesce(sum(lancamento_valor), 0) from tbl_lancamento where lancamento_lojista = "
    ":lojista and lancamento_data >= curdate()");
// Two limits apply, the days and the 20 newest entries; whichever is reached first ends the
// statement.
const QString kCustomerStatement = QStringLiteral(
    "select lancamento_id, lancamento_tipo, lancamento_pontos, lancamento_valor, lancamento_data "
    "from tbl_lancamento where lancamento_cliente = :cliente and lancamento_empresa = :empresa "
    "and lancamento_data >= now() - interval :dias day order by lancamento_id desc "
    "limit 20");
// The inner select first adds up each customer's rows, so a customer counts once. Balances of 30,
// 0 and -5 give 3 customers, 1 with points and 30 points: a negative balance does not reduce the
// total. These are the stored credits, not multiplied by the shop's coefficient.
const QString kCompanyCustomersAndPoints = QStringLiteral(
    "select count(*), coalesce(sum(case when saldo.pontos > 0 then 1 else 0 end), 0), "
    "coalesce(sum(case when saldo.pontos > 0 then saldo.pontos else 0 end), 0) from (select "
    "cliente, sum(credito) as pontos from creditos where empresa = :empresa group by cliente) "
    "as saldo");
// A kind with no movement today has no row at all, so the reader must take it as zero.
const QString kCompanyOperationsToday = QStringLiteral(
    "select lancamento_tipo, count(*), coalesce(sum(lancamento_valor), 0) from tbl_lancamento "
    "where lancamento_empresa = :empresa and lancamento_data >= curdate() group by "
    "lancamento_tipo");
const QString kOrderStatus = QStringLiteral("select status from pedido where codigo = :cod");
// The status is tested in the update itself, so an order that moved on after its status was read
// is left as it is and no row is affected.
const QString kCancelPendingOrder =
    QStringLiteral("update pedido set status = \"C\" WHERE codigo = :cod and status = \"Z\" ");
// Adds a row each time and does not replace an earlier picture.
const QString kInsertAddressPicture =
    QStringLiteral("INSERT INTO tbl_endereco (endereco_imagem) VALUES(:file) ");

// Builds the pattern that finds a phone's last digits however the number was typed. "12" becomes
// (1|[^ -~])[^0-9]*(2|[^ -~]), which matches "12", "1-2" and "1 2". Nothing anchors it to the end
// of the number, so it also matches in the middle: a row found is a candidate whose digits still
// have to be compared.
QString tailPattern(const QString &tail)
{
    QStringList digits;
    for (const QChar digit : tail) {
        // Keeps ASCII digits only, so punctuation in the tail cannot enter the pattern as a
        // regular expression sign. A character outside printable ASCII in the stored phone is
        // accepted in place of any digit, so such a row is found rather than missed.
        if (digit >= QLatin1Char('0') && digit <= QLatin1Char('9'))
            digits.append(QStringLiteral("(%1|[^ -~])").arg(digit));
    }
    // Between two digits anything but a digit may stand; a tail without digits gives an empty
    // pattern.
    return digits.join(QStringLiteral("[^0-9]*"));
}

// Collects the texts by hand, so a new constant has to be added here too. The order is not one in
// which they could be run. The built statements appear with sample numbers, and kCustomersAfter is
// present only through its limited form.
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
                              kClaimHeld,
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
                              kLockCustomerForLedger,
                              kLatestOffersChoice,
                              kInsertOffersChoice,
                              kOffersChoiceByMessage,
                              kBlockListCount,
                              kBlockListAdd,
                              kBlockListRemove,
                              kRequestByMessage,
                              kOpenRequestOfLine,
                              kUpdateRequest,
                              kInsertRequest,
                              kOpenRequests,
                              kCloseRequest,
                              kCustomerSince,
                              kReferralCodeOf,
                              kInsertReferralCode,
                              kReferrerOfCode,
                              kInsertReferral,
                              kReferralToCredit,
                              kMarkReferralCredited,
                              kLedgerByMessage,
                              kCompanyRules,
                              kCompanyCreditRows,
                              kCompanyCreditRowsForUpdate,
                              kInsertCreditRow,
                              kAddToCreditRow,
                              kInsertLedgerEntry,
                              kStaffAmountToday,
                              kCustomerStatement,
                              kCompanyCustomersAndPoints,
                              kCompanyOperationsToday,
                              kOrderStatus,
                              kCancelPendingOrder,
                              kInsertAddressPicture};
    // The additions come from their own list, so a new entry there is included without a change
    // here.
    for (const SchemaAddition &addition : kSchemaAdditions)
        statements.append(addition.statement);
    return statements;
}

} // namespace ErpSql
