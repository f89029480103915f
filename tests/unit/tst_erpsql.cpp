#include "erp/erpsql.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Functions that MySQL 5.5 and MariaDB 5.5 both have, and the type names and clauses that are
// written like calls ("int(11)", "values(", "add(").
const QSet<QString> kCommonFunctions = {
    QStringLiteral("coalesce"),
    QStringLiteral("ifnull"),
    QStringLiteral("concat"),
    QStringLiteral("left"),
    QStringLiteral("right"),
    QStringLiteral("substring"),
    QStringLiteral("replace"),
    QStringLiteral("trim"),
    QStringLiteral("upper"),
    QStringLiteral("lower"),
    QStringLiteral("length"),
    QStringLiteral("char_length"),
    QStringLiteral("count"),
    QStringLiteral("sum"),
    QStringLiteral("max"),
    QStringLiteral("min"),
    QStringLiteral("curdate"),
    QStringLiteral("now"),
    QStringLiteral("database"),
    QStringLiteral("current_user"),
    QStringLiteral("get_lock"),
    QStringLiteral("release_lock"),
    QStringLiteral("last_insert_id"),
    QStringLiteral("int"),
    QStringLiteral("varchar"),
    QStringLiteral("char"),
    QStringLiteral("decimal"),
    QStringLiteral("values"),
    QStringLiteral("add"),
    QStringLiteral("in"),
    QStringLiteral("key"),
    QStringLiteral("and"),
    QStringLiteral("or"),
    QStringLiteral("on"),
    QStringLiteral("where"),
    QStringLiteral("as"),
};

// Words of SQL that came after those servers: CTEs, window functions, JSON, regular
// expression functions, and the "IF [NOT] EXISTS" of column additions ("create table if not
// exists" is older than both, and is read apart).
const QSet<QString> kLaterWords = {
    QStringLiteral("with"),          QStringLiteral("recursive"),
    QStringLiteral("over"),          QStringLiteral("window"),
    QStringLiteral("partition"),     QStringLiteral("lateral"),
    QStringLiteral("returning"),     QStringLiteral("intersect"),
    QStringLiteral("except"),        QStringLiteral("if"),
    QStringLiteral("row_number"),    QStringLiteral("rank"),
    QStringLiteral("dense_rank"),    QStringLiteral("lag"),
    QStringLiteral("lead"),          QStringLiteral("regexp_replace"),
    QStringLiteral("regexp_substr"), QStringLiteral("regexp_instr"),
    QStringLiteral("regexp_like"),
};

// The statement without its quoted texts, in lower case.
QString codeOf(const QString &statement)
{
    static const QRegularExpression quoted(QStringLiteral(R"('[^']*'|"[^"]*")"));
    return QString(statement).replace(quoted, QStringLiteral("''")).toLower();
}

// What in the statement is outside the SQL both old servers speak, empty when nothing is.
QStringList laterSql(const QString &statement)
{
    static const QRegularExpression createTableIfNotExists(
        QStringLiteral(R"(^\s*create\s+table\s+if\s+not\s+exists\b)"));
    const QString code =
        codeOf(statement).replace(createTableIfNotExists, QStringLiteral("create table"));
    QStringList found;
    // The servers read a name directly followed by "(" as a function (a blank makes it a
    // table or column name, as in "insert into cliente (").
    static const QRegularExpression call(QStringLiteral(R"(\b([a-z_][a-z0-9_]*)\()"));
    for (const QRegularExpressionMatch &match : call.globalMatch(code)) {
        if (!kCommonFunctions.contains(match.captured(1)))
            found.append(match.captured(1) + QStringLiteral("("));
    }
    static const QRegularExpression word(QStringLiteral(R"(\b([a-z_][a-z0-9_]*)\b)"));
    for (const QRegularExpressionMatch &match : word.globalMatch(code)) {
        const QString name = match.captured(1);
        if (kLaterWords.contains(name) || name.startsWith(QStringLiteral("json_")))
            found.append(name);
    }
    found.removeDuplicates();
    return found;
}

TEST(ErpSqlTest, EveryStatementSpeaksTheSqlOfMySql55AndMariaDb55)
{
    const QStringList statements = ErpSql::all();
    ASSERT_FALSE(statements.isEmpty());
    for (const QString &statement : statements)
        EXPECT_EQ(laterSql(statement), QStringList()) << statement.toStdString();
}

// The check itself must see what an old server refuses.
TEST(ErpSqlTest, TheCheckFindsWhatOldServersRefuse)
{
    struct Case
    {
        const char *statement;
        const char *found;
    };
    for (const Case &row : {
             Case{"select right(regexp_replace(fone1, '[^0-9]', ''), 8) from cliente",
                  "regexp_replace("},
             Case{"select json_extract(dados, '$.a') from t", "json_extract("},
             Case{"select row_number() over (order by codigo) from cliente", "row_number("},
             Case{"with c as (select 1) select * from c", "with"},
             Case{"alter table pedido add column if not exists id_conversa varchar(30)", "if"},
             Case{"create table if not exists t (a int)", ""},
             Case{"create table t (a int) select if(1, 2, 3)", "if("},
             Case{"select regexp_substr(fone1, '[0-9]+') from cliente", "regexp_substr("},
             Case{"select codigo from cliente where razao = 'with over json_x('", ""},
         }) {
        const QStringList found = laterSql(QString::fromLatin1(row.statement));
        if (*row.found == '\0')
            EXPECT_TRUE(found.isEmpty()) << row.statement;
        else
            EXPECT_TRUE(found.contains(QString::fromLatin1(row.found))) << row.statement;
    }
}

// The narrowing binds a pattern built from the tail's digits alone.
TEST(ErpSqlTest, TailPatternHoldsOnlyTheDigitsAndFixedSigns)
{
    EXPECT_EQ(ErpSql::tailPattern(QStringLiteral("12")),
              QStringLiteral("(1|[^ -~])[^0-9]*(2|[^ -~])"));
    EXPECT_EQ(ErpSql::tailPattern(QStringLiteral("1') or ('2")),
              QStringLiteral("(1|[^ -~])[^0-9]*(2|[^ -~])"));
}

} // namespace
