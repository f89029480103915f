// The real program started with one of its files beside it cut short or overwritten with binary
// data: it says clearly what is wrong, it starts (none of these files stops the start), and
// the damaged file has the same bytes after the program ended: its own write-back destroys
// nothing. Offscreen, the program's message boxes go to its output.

#include "tests/support/programinstallation.h"
#include "tests/support/testdatabase.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 60000;
const QString kStartupFailure =
    QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ");
const QString kPageScriptNotReady =
    QStringLiteral("Console ainda não obteve os comandos de PARLO JS");

enum class Damage { CutShort, Binary };

struct BadFileCase
{
    const char *file;
    Damage damage;
    // What the output must say about it.
    QStringList messages;
};

void PrintTo(const BadFileCase &row, std::ostream *out)
{
    *out << row.file << (row.damage == Damage::CutShort ? " cut short" : " binary");
}

// The file cut a few characters into a line about halfway through, as a copy or a disk that
// filled up leaves it.
QByteArray cutShort(const QByteArray &bytes)
{
    qsizetype lineStart = bytes.indexOf('\n', bytes.size() / 2) + 1;
    while (lineStart > 0 && lineStart < bytes.size() && bytes.indexOf('\n', lineStart) >= 0 &&
           bytes.indexOf('\n', lineStart) - lineStart < 4)
        lineStart = bytes.indexOf('\n', lineStart) + 1;
    return bytes.left(lineStart + 3);
}

QByteArray binary()
{
    QRandomGenerator generator(20240503);
    QByteArray bytes(4096, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

class BadFileTest : public ::testing::TestWithParam<BadFileCase>
{
protected:
    BadFileTest()
        : program({{database.name(), database.server().host, database.server().user,
                    database.server().password, database.server().port},
                   QStringLiteral("http://127.0.0.1:9/"),
                   20,
                   300000,
                   QStringLiteral("s3nh4x"),
                   3})
    {}

    QString path() const
    {
        return QDir(program.folder()).filePath(QString::fromLatin1(GetParam().file));
    }

    // The settings file the runtime writes in full at its first start.
    void runOnceSoTheProgramWritesItsSettings()
    {
        program.start({});
        ASSERT_TRUE(program.waitUntilRunning(kTimeoutMs)) << program.output().toStdString();
        ASSERT_EQ(program.terminate(), 0) << program.output().toStdString();
    }

    TestDatabase database;
    ProgramInstallation program;
};

TEST_P(BadFileTest, IsReportedTheProgramStartsAndTheFileIsLeftAsItWas)
{
    const bool pageScript = QLatin1String(GetParam().file) == QLatin1String("js.abr");
    if (QLatin1String(GetParam().file) == QLatin1String("ConfTParlo.ini"))
        runOnceSoTheProgramWritesItsSettings();
    const QByteArray damaged =
        GetParam().damage == Damage::CutShort ? cutShort(readWholeFile(path())) : binary();
    writeWholeFile(path(), damaged);

    // With the service started, so that the page script is needed.
    program.start(pageScript ? QStringList{QStringLiteral("--start")} : QStringList{});
    ASSERT_TRUE(program.waitUntilRunning(kTimeoutMs)) << program.output().toStdString();
    for (const QString &message : GetParam().messages)
        EXPECT_TRUE(program.waitForOutput(message, kTimeoutMs))
            << "missing \"" << message.toStdString() << "\" in:\n"
            << program.output().toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
    EXPECT_EQ(readWholeFile(path()), damaged) << "the program changed the damaged file";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFileCase{"ConfTParlo.ini",
                    Damage::CutShort,
                    {QStringLiteral("O arquivo ConfTParlo.ini está danificado: a linha "),
                     QStringLiteral("O programa usa o que conseguiu ler dele e não o altera.")}},
        BadFileCase{"ConfTParlo.ini",
                    Damage::Binary,
                    {QStringLiteral("O arquivo ConfTParlo.ini não é um arquivo de configuração "
                                    "(conteúdo binário). O programa segue com as configurações "
                                    "padrão e não altera esse arquivo.")}},
        BadFileCase{"ERP.INI",
                    Damage::CutShort,
                    {QStringLiteral("O arquivo ERP.INI está danificado: a linha ")}},
        BadFileCase{"ERP.INI",
                    Damage::Binary,
                    {QStringLiteral("O arquivo ERP.INI não é um arquivo de configuração "
                                    "(conteúdo binário); ele não será alterado."),
                     kStartupFailure}},
        BadFileCase{"LOJA.CFG",
                    Damage::CutShort,
                    {kStartupFailure + QStringLiteral("O arquivo LOJA.CFG tem ")}},
        BadFileCase{"LOJA.CFG", Damage::Binary, {kStartupFailure, QStringLiteral("LOJA.CFG")}},
        BadFileCase{"Pontuaro.ini",
                    Damage::CutShort,
                    {QStringLiteral("O arquivo Pontuaro.ini está danificado: a linha ")}},
        BadFileCase{"Pontuaro.ini",
                    Damage::Binary,
                    {QStringLiteral("O arquivo Pontuaro.ini não é um arquivo de configuração "
                                    "(conteúdo binário)")}},
        BadFileCase{"js.abr",
                    Damage::CutShort,
                    {QStringLiteral("js.abr não pode ser usado: tem "), kPageScriptNotReady}},
        BadFileCase{"js.abr",
                    Damage::Binary,
                    {QStringLiteral("js.abr não pode ser usado: "), kPageScriptNotReady}}));

// A file with the installation's secrets that others may read (copied by hand, or from before
// the program made it owner-only): the program says so at its start, in the attendance log.
class ReadableSecretsTest : public ::testing::Test
{
protected:
    ReadableSecretsTest()
        : program({{database.name(), database.server().host, database.server().user,
                    database.server().password, database.server().port},
                   QStringLiteral("http://127.0.0.1:9/"),
                   20,
                   300000,
                   QStringLiteral("s3nh4x"),
                   3})
    {}

    TestDatabase database;
    ProgramInstallation program;
};

TEST_F(ReadableSecretsTest, AreNamedInTheAttendanceLogAtTheStart)
{
    const QString settings = QDir(program.folder()).filePath(QStringLiteral("Pontuaro.ini"));
    ASSERT_TRUE(QFile::setPermissions(settings, QFile::permissions(settings) | QFile::ReadOther));

    program.start({});
    ASSERT_TRUE(program.waitUntilRunning(kTimeoutMs)) << program.output().toStdString();

    EXPECT_TRUE(waitUntil(
        [&] {
            return program.attendanceLog().contains(QStringLiteral("ATENÇÃO: outros usuários"));
        },
        kTimeoutMs))
        << program.attendanceLog().toStdString();
    EXPECT_TRUE(program.attendanceLog().contains(settings));
    EXPECT_FALSE(program.attendanceLog().contains(QStringLiteral("LOJA.CFG")))
        << "the profile is owner-only";
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

} // namespace
