#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Every statement the program sends to the shop's ERP, in one place, so that one test can hold
// each to the SQL that every server a shop runs understands: MySQL from 5.5 and MariaDB from
// 5.5 (no REGEXP_REPLACE, JSON functions, window functions, WITH or IF [NOT] EXISTS additions).
// Values from chats are always bound (":name"), never part of the text.
namespace ErpSql {

// The shop's parameter row; binds ":empresa".
extern const QString kShopParameters;
extern const QString kShopProductionParameters;
// The company and phone of each of the chain's shops, as their parameter rows give them.
extern const QString kChainShopPhones;
// One of the program's own tables or columns, added to an ERP that lacks it; each is made only
// when information_schema shows it missing (a cluster runs every such statement on all its
// nodes, and a failing one leaves errors on each).
struct SchemaAddition
{
    QString table;
    QString column; // empty for a whole table
    QString statement;
};
extern const std::vector<SchemaAddition> kSchemaAdditions;
// Binds ":tabela"; the number of such tables of the database.
extern const QString kTableExists;
// Binds ":tabela", ":coluna".
extern const QString kColumnExists;

// Active customers with a phone whose digits hold the line's last eight in order, in either
// column (":tail1", ":tail2", each a tailPattern): every written form of the line does, also
// with an extension after it or another number beside it, so these are the candidates that
// PhoneLine then decides on. Lowest code first.
extern const QString kCustomersOnTail;
// Active companies (the shop's own phones) by the same narrowing; binds ":tail".
extern const QString kShopsOnTail;
// One active customer by code; binds ":codigo".
extern const QString kCustomerByCode;
// Every row registered after a code; binds ":depois".
extern const QString kCustomersAfter;
// The rows of the codes from ":de" to ":ate".
extern const QString kCustomersBetween;
// The same a slice at a time, for reading the whole table.
QString customersAfterLimited(int rows);
// Binds ":fone1", ":fone2", ":razao", ":fantasia".
extern const QString kInsertCustomer;
// The same, inserting the row only while the line's claim (":linha") is the registration's own
// (":dono"), and nothing once the claim was undone.
extern const QString kInsertCustomerWhileClaimed;
// Whether the line's claim is still the registration's own (1) or was undone (0).
extern const QString kClaimHeld;
// Inactive customers by the same narrowing as kCustomersOnTail.
extern const QString kInactiveCustomersOnTail;
// Claims a telephone line for a registration inside its transaction: the first statement of
// it, on a row of the program's own table keyed by the line (":linha"), so that registrations
// of one line take turns on one server (the row's lock) and across the nodes of a cluster
// (one of two commits of the same row is refused, error 1213). The row names the claim's
// registration (":dono").
extern const QString kClaimLine;
// The next transaction reads what others have committed, also after waiting for their lock.
extern const QString kReadCommittedTransaction;
// Where the binary log is written statement by statement, InnoDB writes only at this level; its
// first read, after the line's claim or lock, sees what others committed before.
extern const QString kRepeatableReadTransaction;
// Whether the binary log is on (1) and its format.
extern const QString kBinaryLog;
// A lock of the server's that needs no rights, held by the connection until released: a line's
// registration where the program's table of claims is missing. Binds ":nome" (and
// ":segundos", how long to wait for it); 1 when taken.
extern const QString kLockLine;
extern const QString kUnlockLine;
// The account the server took the login for ("user@host") and the database.
extern const QString kCurrentAccount;
// How long a statement waits for another's row lock, in seconds.
QString lockWaitSeconds(int seconds);
// Whether the server is a node of a Galera cluster (1; an error where the variable is unknown,
// as on MySQL); and the settings that make the reads on it wait, or not, until the node holds
// what the cluster committed before.
extern const QString kWsrepOn;
extern const QString kCausalReads;
extern const QString kNoCausalReads;
// "ON" in the second column while a cluster node serves.
extern const QString kWsrepReady;
// A text column's width; binds ":tabela", ":coluna".
extern const QString kColumnWidth;
// A customer's points: the sum of the credit rows, each by its company's coefficient, and the
// number of rows; binds ":cliente". The second is this company's rows only (":empresa").
extern const QString kCustomerPoints;
extern const QString kCustomerPointsOfCompany;
// The ledger of the staff's money operations (tbl_lancamento, one row per operation, unique by
// the chat and id of the message that confirmed it).
// Takes the customer's turn for a ledger operation inside its transaction, on a row of the
// program's own table keyed by the customer (":cliente"): operations on one customer take turns
// on one server (the row's lock, which also covers a credit row not there yet) and across the
// nodes of a cluster (one of two commits of the same row is refused, error 1213).
extern const QString kLockCustomerForLedger;
// The operation a message confirmed; binds ":chat", ":mensagem".
extern const QString kLedgerByMessage;
// The coefficient (reais per point) and minimum (points) of a company; binds ":empresa".
extern const QString kCompanyRules;
// A customer's credit rows of one company (":cliente", ":empresa"), lowest code first; and the
// same locked for the transaction.
extern const QString kCompanyCreditRows;
extern const QString kCompanyCreditRowsForUpdate;
// Binds ":cliente", ":empresa", ":pontos".
extern const QString kInsertCreditRow;
// Binds ":pontos" (negative for a redemption), ":codigo".
extern const QString kAddToCreditRow;
// Binds every column but the id and the time; a message already in the ledger changes nothing
// (no row affected).
extern const QString kInsertLedgerEntry;
// The reais a staff line (":lojista") moved today.
extern const QString kStaffAmountToday;
// A customer's operations of one company since ":dias" days ago, newest first, the 20
// newest at most, a text message's worth (":cliente", ":empresa"): receipt, kind, points,
// reais, when.
extern const QString kCustomerStatement;
// The shop's balance (":empresa"): the customers with a credit row of the company, those of them
// whose rows sum to more than nothing, and the points those hold.
extern const QString kCompanyCustomersAndPoints;
// Today's operations of the company's ledger by kind: kind, count, reais.
extern const QString kCompanyOperationsToday;
// The program's tables of customers' choices and requests; the line is the international
// digits of the partner's phone (her chat's identifier when it has none).
// The newest choice about offers of a line (":linha"): 'S' or 'N'.
extern const QString kLatestOffersChoice;
// Binds ":linha", ":ofertas", ":chat", ":mensagem", ":texto"; a message recorded before adds
// nothing.
extern const QString kInsertOffersChoice;
extern const QString kOffersChoiceByMessage;
// The block list's rows of a phone (":fone"), added and removed.
extern const QString kBlockListCount;
extern const QString kBlockListAdd;
extern const QString kBlockListRemove;
// A request by the message that made it (":chat", ":mensagem"): protocol, deadline.
extern const QString kRequestByMessage;
// The line's open request of a kind (":linha", ":tipo"), locked: protocol, deadline.
extern const QString kOpenRequestOfLine;
extern const QString kUpdateRequest;
extern const QString kInsertRequest;
// The open requests of a company (":empresa"), oldest first.
extern const QString kOpenRequests;
// Marks a request (":protocolo") done.
extern const QString kCloseRequest;
// The day a customer (":codigo") was registered, in the ERP's column of that.
extern const QString kCustomerSince;
// The referral codes of customers (":cliente", ":codigo") and the friends they brought
// (":amigo", ":indicador"); a friend has one referrer, credited once (":lancamento").
extern const QString kReferralCodeOf;
extern const QString kInsertReferralCode;
extern const QString kReferrerOfCode;
extern const QString kInsertReferral;
extern const QString kReferralToCredit;
extern const QString kMarkReferralCredited;
extern const QString kOrderStatus;
extern const QString kCancelPendingOrder;
extern const QString kInsertAddressPicture;

// The REGEXP that the tail narrowing binds: the tail's digits in order with anything but ASCII
// digits between them; a character outside printable ASCII may stand for a digit of another
// script. Only digits and fixed signs: nothing of a chat reaches the pattern but the digits.
QString tailPattern(const QString &tail);

// Every statement above, for the test of the servers' common SQL.
QStringList all();

} // namespace ErpSql
