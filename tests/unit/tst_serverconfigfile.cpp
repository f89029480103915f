/*
 * Checks ServerConfigFile, which turns a server profile into seven lines of scrambled text and
 * reads them back with the same one-byte key. A round trip runs through compose, a join with CR
 * LF, the encoding to the ANSI code page, lines() to split the bytes, and then value() or port()
 * for a single line. Refusals arrive as Failure exceptions, and one test compares their text. The
 * last tests cover which profile names become file names and who may read the written file.
 */
#include "common/ansicodepage.h"
#include "common/failure.h"
#include "common/ownerfile.h"
#include "erp/funcoes.h"
#include "erp/serverconfigfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const ServerProfile kProfile{QStringLiteral("erp_loja"), QStringLiteral("192.168.0.10"),
                             QStringLiteral("bot"), QStringLiteral("Pôr$ 1;x"), 3307};

TEST(ServerConfigFileTest, ValuesStartAtColumnThirteenScrambled)
{
    const quint8 key = 0xA7;
    const QStringList lines = ServerConfigFile::compose(kProfile, key);
    ASSERT_EQ(lines.size(), 7);
    const auto value = [&](int line) {
        return Desencripta(lines[line - 1].mid(12, 50), key);
    };
    EXPECT_EQ(value(3), kProfile.database);
    EXPECT_EQ(value(4), kProfile.host);
    EXPECT_EQ(value(5), kProfile.user);
    EXPECT_EQ(value(6), kProfile.password);
    EXPECT_EQ(value(7).toInt(), 3307);
    EXPECT_FALSE(lines[5].contains(kProfile.password)) << "the password is not stored in the clear";
}

TEST(ServerConfigFileTest, RefusesValuesTheFormatCannotCarry)
{
    struct Case
    {
        const char *why;
        ServerProfile profile;
        // The key belongs to the case because it decides what a character becomes: 'P' is 0x50,
        // which gives 0xF7 under 0xA7 but 0x0A, a line feed, under 0x5A.
        quint8 key;
    };
    ServerProfile tooLong = kProfile;
    tooLong.password = QString(51, QLatin1Char('p'));
    ServerProfile notWestern = kProfile;
    notWestern.user = QStringLiteral("Ωmega");
    ServerProfile lineBreak = kProfile;
    lineBreak.password = QStringLiteral("P"); // 'P' ^ 0x5A is a line feed
    for (const Case &row :
         {Case{"longer than 50", tooLong, 0xA7}, Case{"outside cp1252", notWestern, 0xA7},
          Case{"would break the line", lineBreak, 0x5A}})
        EXPECT_THROW(ServerConfigFile::compose(row.profile, row.key), Failure) << row.why;
}

// The data module reads the file line by line; the values before a bad line are taken.
TEST(ServerConfigFileTest, ReadsWhatItWrites)
{
    const quint8 key = 0x5C;
    const QByteArray bytes = AnsiCodePage::fromUnicode(
        ServerConfigFile::compose(kProfile, key).join(QStringLiteral("\r\n")));
    const QStringList lines = ServerConfigFile::lines(bytes);
    ASSERT_EQ(lines.size(), 7);
    const QString file = QStringLiteral("LOJA.CFG");
    EXPECT_EQ(ServerConfigFile::value(lines, ServerConfigFile::DatabaseLine, key, file),
              kProfile.database);
    EXPECT_EQ(ServerConfigFile::value(lines, ServerConfigFile::HostLine, key, file), kProfile.host);
    EXPECT_EQ(ServerConfigFile::value(lines, ServerConfigFile::UserLine, key, file), kProfile.user);
    EXPECT_EQ(ServerConfigFile::value(lines, ServerConfigFile::PasswordLine, key, file),
              kProfile.password);
    EXPECT_EQ(ServerConfigFile::port(lines, key, file), kProfile.port);
}

// Under keys 0x90-0x99 a digit scrambles to a no-break space, which is no blank of the file.
TEST(ServerConfigFileTest, PortReadsBackUnderEveryKey)
{
    const QString file = QStringLiteral("LOJA.CFG");
    // Between them the four ports use all ten digits, so the loop below tries each digit under
    // each key that can be written.
    for (const int port : {3306, 3307, 13579, 24680}) {
        // An int, since a quint8 would wrap from 0xFF to 0 and the loop would not end.
        for (int key = 0; key <= 0xFF; ++key) {
            ServerProfile profile = kProfile;
            profile.port = port;
            QStringList composed;
            // Some keys turn a character of the profile into one the file cannot hold, as 0x5A
            // does with the 'P' of the password. Refusing to write is accepted here; writing a
            // port that reads back differently is not.
            try {
                composed = ServerConfigFile::compose(profile, static_cast<quint8>(key));
            } catch (const Failure &) {
                continue; // a key under which some value cannot be written at all
            }
            const QStringList lines = ServerConfigFile::lines(
                AnsiCodePage::fromUnicode(composed.join(QStringLiteral("\r\n"))));
            EXPECT_EQ(ServerConfigFile::port(lines, static_cast<quint8>(key), file), port)
                << "key " << key;
        }
    }
}

TEST(ServerConfigFileTest, BrokenFilesFailWithTheirReason)
{
    const quint8 key = 0xA7;
    const QString file = QStringLiteral("LOJA.CFG");
    const QStringList six = ServerConfigFile::compose(kProfile, key).mid(0, 6);
    EXPECT_EQ(ServerConfigFile::value(six, ServerConfigFile::HostLine, key, file), kProfile.host);
    EXPECT_THROW(ServerConfigFile::port(six, key, file), Failure) << "no port line";

    const struct
    {
        const char *why;
        // The binary row states its length, 8, because a byte array built from the literal alone
        // would end at the first zero byte.
        QByteArray bytes;
    } rows[] = {
        {"empty", ""},
        {"binary", QByteArray("\x00\x01\x02\n\xff\xfe\n\x00", 8)},
        {"port not a number", "1\n2\n3\n4\n5\n6\nPORTA       abc\n"},
        {"only line breaks", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
    };
    for (const auto &row : rows)
        EXPECT_THROW(ServerConfigFile::port(ServerConfigFile::lines(row.bytes), key, file), Failure)
            << row.why;
}

// The reason names what the shop can fix: a file cut short, or the key that does not open it.
TEST(ServerConfigFileTest, TheReasonNamesWhatToFix)
{
    const QString file = QStringLiteral("LOJA.CFG");
    // Written under 0xA7. Reading under 0x11 turns the first port digit, '3', into 0x33 ^ 0xA7 ^
    // 0x11 = 0x85, which is no digit, so the failure speaks of the key and not of a missing line.
    const QStringList written = ServerConfigFile::compose(kProfile, 0xA7);
    const struct
    {
        QStringList lines;
        quint8 key;
        // A fragment that the message must contain. The first two rows also hold the singular and
        // the plural of "linha".
        QString said;
    } rows[] = {
        {written.mid(0, 1), 0xA7,
         QStringLiteral("O arquivo LOJA.CFG tem 1 linha; falta a linha 7")},
        {written.mid(0, 3), 0xA7, QStringLiteral("tem 3 linhas; falta a linha 7")},
        {written, 0x11, QStringLiteral("não pôde ser lido com a chave ChaveCFG de Pontuaro.ini")},
        {written, 0x5C, QStringLiteral("confira a chave")},
    };
    for (const auto &row : rows) {
        try {
            ServerConfigFile::port(row.lines, row.key, file);
            // Reached only when port() did not throw.
            ADD_FAILURE() << "read with key " << int(row.key);
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.text().contains(row.said)) << failure.text().toStdString();
        }
    }
}

// The profile that ERP.INI names opens its file beside the program when the data module
// connects at start: shops' own names are files; paths, control characters and the names of
// Windows devices are not.
TEST(ServerConfigFileTest, AProfileNamesAFileBesideTheProgram)
{
    // A device name is refused in upper or lower case and also with an extension, so nul.txt and
    // "NUL .x" fail, while CONSOLE, COM10 and LPT are ordinary names. A single dot is accepted, as
    // in LOJA.01, but two in a row are not. An empty profile gives .CFG.
    const struct
    {
        const char *profile;
        const char *fileName; // nullptr: refused
    } rows[] = {
        {"LOJA", "LOJA.CFG"},
        {"loja_2-b", "loja_2-b.CFG"},
        {"", ".CFG"},
        {"LOJA 01", "LOJA 01.CFG"},
        {"Filial São José", "Filial São José.CFG"},
        {"LOJA.01", "LOJA.01.CFG"},
        {"Filial (centro)", "Filial (centro).CFG"},
        {"CONSOLE", "CONSOLE.CFG"},
        {"NULO.2", "NULO.2.CFG"},
        {"COM10", "COM10.CFG"},
        {"LPT", "LPT.CFG"},
        {"../LOJA", nullptr},
        {"/etc/LOJA", nullptr},
        {"a/b", nullptr},
        {"a\\b", nullptr},
        {"LOJA.CFG\\..", nullptr},
        {"..", nullptr},
        {"LOJA..01", nullptr},
        {"LOJA\n", nullptr},
        {"LO\tJA", nullptr},
        {"LOJA\x7f", nullptr},
        {"LOJA\u0085", nullptr},
        {"CON", nullptr},
        {"prn", nullptr},
        {"Aux", nullptr},
        {"nul.txt", nullptr},
        {"NUL .x", nullptr},
        {"COM1", nullptr},
        {"com9.loja", nullptr},
        {"LPT1", nullptr},
        {"lpt9", nullptr},
        {"COM\u00b9", nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.profile);
        const QString profile = QString::fromUtf8(row.profile);
        if (row.fileName)
            EXPECT_EQ(ServerConfigFile::fileName(profile), QString::fromUtf8(row.fileName));
        else
            EXPECT_THROW(ServerConfigFile::fileName(profile), Failure);
    }
}

// The file holds the database password: nobody else may read it, also over an old file that
// others could read.
TEST(ServerConfigFileTest, TheWrittenFileIsOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LOJA.CFG"));
    // The first round creates the file; the second writes over one that the end of the first
    // opened to other users, so setting permissions on new files alone would fail here.
    for (int round = 0; round < 2; ++round) {
        ServerConfigFile::write(path, kProfile, 0x5C);
        // Owner, group and other bits; the user bits repeat the owner's for its owner.
        EXPECT_EQ(QFile::permissions(path) & QFileDevice::Permissions(0x7077),
                  OwnerFile::kOwnerOnly)
            << round;
        ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther));
    }
}

} // namespace
