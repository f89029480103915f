#pragma once

#include <QString>
#include <QStringList>

// Every statement the program sends to the shop's ERP, in one place, so that one test can hold
// each to the SQL that every server a shop runs understands: MySQL from 5.5 and MariaDB from
// 5.5 (no REGEXP_REPLACE, JSON functions, window functions, WITH or IF [NOT] EXISTS additions).
// Values from chats are always bound (":name"), never part of the text.
namespace ErpSql {

// The shop's parameter row; binds ":empresa".
extern const QString kShopParameters;
extern const QString kShopProductionParameters;
// The program's own tables and columns, added to an ERP that lacks them.
extern const QStringList kSchemaAdditions;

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
// The same a slice at a time, for reading the whole table.
QString customersAfterLimited(int rows);
// Binds ":fone1", ":fone2", ":razao", ":fantasia".
extern const QString kInsertCustomer;
extern const QString kGetLock;
extern const QString kReleaseLock;
// A text column's width; binds ":tabela", ":coluna".
extern const QString kColumnWidth;
// A customer's credit by its company's coefficient; binds ":cliente".
extern const QString kCustomerPoints;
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
