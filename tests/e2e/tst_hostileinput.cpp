// Hostile and unusual text through the real program: SQL fragments, quotes, backslashes, line
// breaks, markup, script that tries to leave its string, very long texts, emoji and broken
// UTF-16. Names reach the ERP and the page as the dialogue makes them (accents removed, quotes
// to blanks, upper case), typed texts that the bot quotes reach the page as typed, and nothing
// in them is ever run.

#include "tests/support/expectedtexts.h"
#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Expected;

namespace {

constexpr int kTimeoutMs = 60000;
// Where a script that escaped its string would send its proof.
const QString kVictim = QStringLiteral("5511900000000");
const QString kStaff = QStringLiteral("551133335555");
// Stands for half an emoji in a message; the phone sends it as the JSON escape "\ud83d".
const QString kLoneHalf = QStringLiteral("<metade>");
const QString kReplacement = QString(QChar(0xFFFD));

class HostileInputTest : public ::testing::Test
{
protected:
    HostileInputTest()
        : program({{database.name(), database.server().host, database.server().user,
                    database.server().password, database.server().port},
                   simulator.url(QStringLiteral("/")).toString(),
                   20,
                   300000,
                   QStringLiteral("s3nh4x"),
                   1})
    {}

    void SetUp() override
    {
        ASSERT_TRUE(program.startOnline(simulator, kTimeoutMs)) << program.output().toStdString();
    }

    void TearDown() override
    {
        EXPECT_TRUE(simulator.textsTo(kVictim).isEmpty()) << "a script in a text was run";
        EXPECT_GE(database.scalar(QStringLiteral("select count(*) from cliente")).toInt(), 8)
            << "the customers are all there";
        EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
    }

    void write(const QString &from, const QString &body)
    {
        QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("from"), from},
                                                    {QStringLiteral("pushname"), from},
                                                    {QStringLiteral("body"), body}})
                              .toJson(QJsonDocument::Compact);
        json.replace(kLoneHalf.toUtf8(), "\\ud83d");
        ASSERT_EQ(simulator.post(QStringLiteral("/api/incoming"), json).status, 200);
    }

    // Waits until the phone has `count` texts in all and returns them.
    QStringList waitForTexts(const QString &phone, int count)
    {
        QStringList texts;
        waitUntil(
            [&] {
                texts = simulator.textsTo(phone);
                return texts.size() >= count;
            },
            kTimeoutMs);
        return texts;
    }

    TestDatabase database;
    SimulatorProcess simulator;
    ProgramInstallation program;
};

struct NameCase
{
    const char *why;
    QString typed;
    QString registered; // one line, accents removed, quotes to blanks, upper case
};

TEST_F(HostileInputTest, NamesAreRegisteredAndGreetedAsTheDialogueMakesThem)
{
    const QString longName = QStringLiteral("Ana ") + QString(9996, QLatin1Char('x'));
    const QString breakout =
        QStringLiteral(" );WINDOW.WAPI.SENDMESSAGETOID( %1@C.US , PWNED );//").arg(kVictim);
    const std::vector<NameCase> rows = {
        {"SQL", QStringLiteral("Robert'); DROP TABLE cliente;--"),
         QStringLiteral("ROBERT ); DROP TABLE CLIENTE;--")},
        {"quotes and backslash", QStringLiteral("José \"Zé\" \\ da Silva"),
         QStringLiteral("JOSE  ZE  \\ DA SILVA")},
        {"markup", QStringLiteral("</script><script>alert('x')</script>"),
         QStringLiteral("</SCRIPT><SCRIPT>ALERT( X )</SCRIPT>")},
        {"string breakout",
         QStringLiteral("\");window.WAPI.sendMessageToID(\"%1@c.us\",\"PWNED\");//").arg(kVictim),
         breakout},
        {"line break", QStringLiteral("Ana\nMaria"), QStringLiteral("ANA MARIA")},
        {"backslash n", QStringLiteral("Ana\\nBia"), QStringLiteral("ANA\\NBIA")},
        {"10 000 characters", longName, longName.toUpper()},
        {"emoji", QStringLiteral("Ana \U0001F600"), QStringLiteral("ANA ??")},
        {"half an emoji", QStringLiteral("Ana ") + kLoneHalf, QStringLiteral("ANA ?")},
    };
    const auto phone = [](std::size_t i) {
        return QStringLiteral("551195555%1").arg(1000 + i);
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        write(phone(i), QStringLiteral("oi"));
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(waitForTexts(phone(i), 1), QStringList{delivered(kNewcomerGreeting)})
            << rows[i].why;
    for (std::size_t i = 0; i < rows.size(); ++i)
        write(phone(i), rows[i].typed);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NameCase &row = rows[i];
        // The conversation greets with the name as stored: after its blank, cut to the column.
        const QString shown = (QLatin1Char(' ') + row.registered).left(60).trimmed();
        EXPECT_EQ(waitForTexts(phone(i), 4).mid(1),
                  (QStringList{delivered(kRegistered), delivered(greeting(shown, kCustomerMenu)),
                               delivered(kOffersQuestion)}))
            << row.why;
        const QString local = phone(i).mid(4);
        const auto stored =
            database.rows(QStringLiteral("select razao, fantasia from cliente where fone1 = ?"),
                          {local.left(5) + QLatin1Char('-') + local.mid(5)});
        ASSERT_EQ(stored.size(), 1) << row.why;
        // The ERP's columns hold 60 characters: a longer name is kept cut to them.
        EXPECT_EQ(stored[0][0].toString(), (QLatin1Char(' ') + row.registered).left(60)) << row.why;
        EXPECT_EQ(stored[0][1].toString(), row.registered.left(60)) << row.why;
    }
}

TEST_F(HostileInputTest, TypedTextsTheBotQuotesReachThePageAsTyped)
{
    const QString x1000(1000, QLatin1Char('x'));
    // A report carries the first 1 024 characters of a text: more than any answer is read for.
    const QString x10000(10000, QLatin1Char('x'));
    const QString script =
        QStringLiteral("</script><script>window.WAPI.sendMessageToID(\"%1@c.us\",\"PWNED\")"
                       "</script>")
            .arg(kVictim);
    const QString doubleQuoted =
        QStringLiteral("\");window.WAPI.sendMessageToID(\"%1@c.us\",\"PWNED\");(\"").arg(kVictim);
    const QString singleQuoted =
        QStringLiteral("'+window.WAPI.sendMessageToID('%1@c.us','PWNED')+'").arg(kVictim);
    const QString backslashes = QStringLiteral("Olá \"amigo\" \\ barra \\\" fim \\");
    const QString emoji = QStringLiteral("\U0001F600\U0001F44D\U0001F3FD ok");
    // What staff type, and how the phone shows it quoted: unchanged, but for the line breaks
    // of chat texts (the two characters backslash and n, and CR LF, break the line; a lone
    // line feed disappears) and half an emoji, which arrives as the replacement character.
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("'; DROP TABLE cliente; --"), QStringLiteral("'; DROP TABLE cliente; --")},
        {backslashes, backslashes},
        {script, script},
        {doubleQuoted, doubleQuoted},
        {singleQuoted, singleQuoted},
        {QStringLiteral("linha 1\nlinha 2\r\nlinha 3\u2028fim \\n fim"),
         QStringLiteral("linha 1linha 2\\nlinha 3\u2028fim \\n fim")},
        {x1000, x1000},
        {x10000, x10000.left(1024)},
        {emoji, emoji},
        {QStringLiteral("a") + kLoneHalf + QStringLiteral("b"),
         QStringLiteral("a") + kReplacement + QStringLiteral("b")},
    };
    write(kStaff, QStringLiteral("oi"));
    int count = 1;
    ASSERT_EQ(waitForTexts(kStaff, count).size(), 1);
    for (const auto &[typed, shown] : rows) {
        write(kStaff, QStringLiteral("1"));
        ASSERT_EQ(waitForTexts(kStaff, ++count).last(), delivered(kAskPhone));
        write(kStaff, typed);
        EXPECT_EQ(waitForTexts(kStaff, ++count).last(), delivered(notFound(shown)))
            << typed.left(80).toStdString();
    }
}

// A report is one JSON text for every unread chat: half an emoji in one message must not keep
// the others from being answered.
TEST_F(HostileInputTest, BrokenTextInOneChatDoesNotStarveTheOthers)
{
    const QString broken = QStringLiteral("5511955550001");
    const QString plain = QStringLiteral("5511955550002");
    write(broken, QStringLiteral("oi ") + kLoneHalf);
    write(plain, QStringLiteral("oi"));
    EXPECT_EQ(waitForTexts(plain, 1), QStringList{delivered(kNewcomerGreeting)});
    EXPECT_EQ(waitForTexts(broken, 1), QStringList{delivered(kNewcomerGreeting)});
}

} // namespace
