/*
 * Writes INI files as exact bytes, opens them through IniFile, and checks both the values read and
 * the bytes left on disk. Two ways of writing are covered: setValue() followed by save(), which
 * writes the whole file, and saveValueLine(), which touches one line and writes at once. Reading
 * and writing are judged apart: a damaged file still gives its values, but save() throws and the
 * bytes stay as they were. Several tests open a second IniFile on the same path, so that the
 * answer comes from the disk and not from memory.
 */
#include "common/ansicodepage.h"
#include "common/failure.h"
#include "common/inifile.h"
#include "tests/support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("settings.ini")) const
    {
        return dir.filePath(name);
    }

    // A fresh folder for each test, removed with the fixture, so no test sees another's settings
    // file.
    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsAWindowsFileWithBlanksAccentsAndAnyLetterCase)
{
    // In Windows-1252 the "çã" of the key is two bytes that are not valid UTF-8, so the key is
    // found only if the reader recognises the encoding.
    writeWholeFile(path(), AnsiCodePage::fromUnicode(QStringLiteral(
                               "[SERVIDOR]\r\nSERVIDOR LOGADO=Loja Matriz\r\n"
                               "[Tparlo Comp]\r\nUltima interação=01/02/24 10:00:00\r\n")));
    IniFile ini(path());

    EXPECT_TRUE(ini.isUsable());
    EXPECT_EQ(ini.value(QStringLiteral("servidor"), QStringLiteral("Servidor Logado")),
              QStringLiteral("Loja Matriz"));
    EXPECT_EQ(ini.value(QStringLiteral("TPARLO COMP"), QStringLiteral("Ultima interação")),
              QStringLiteral("01/02/24 10:00:00"));
    // The third argument is what a missing key returns.
    EXPECT_EQ(ini.value(QStringLiteral("SERVIDOR"), QStringLiteral("missing"), QStringLiteral("x")),
              QStringLiteral("x"));
}

TEST_F(IniFileTest, SaveKeepsEncodingLineEndsAndOtherEntries)
{
    const QByteArray original = AnsiCodePage::fromUnicode(
        QStringLiteral("; comentário\r\n[ATUALIZADOR]\r\nCNPJ=1\r\n[OUTRA]\r\nChave=Ação\r\n"));
    writeWholeFile(path(), original);
    {
        IniFile ini(path());
        // Asked for in lower case, yet the saved line must read CNPJ=: an existing key keeps the
        // spelling it has in the file.
        ini.setValue(QStringLiteral("atualizador"), QStringLiteral("cnpj"),
                     QStringLiteral("São 2"));
        ini.save();
    }
    const QByteArray saved = readWholeFile(path());
    EXPECT_TRUE(saved.contains(AnsiCodePage::fromUnicode(QStringLiteral("CNPJ=São 2\r\n"))));
    EXPECT_TRUE(saved.contains(AnsiCodePage::fromUnicode(QStringLiteral("Chave=Ação\r\n"))));
    EXPECT_TRUE(saved.contains(AnsiCodePage::fromUnicode(QStringLiteral("; comentário"))));
    EXPECT_FALSE(saved.contains("\n\n\n"));
}

TEST_F(IniFileTest, NewFileIsWrittenAsUtf8)
{
    {
        IniFile ini(path());
        EXPECT_FALSE(ini.exists());
        ini.setValue(QStringLiteral("Tparlo Comp"), QStringLiteral("TParlo Versão"),
                     QStringLiteral("3.2.0.0"));
        ini.save();
    }
    // A second object has to read the disk, so the value cannot come from what the first one held
    // in memory.
    IniFile reread(path());
    EXPECT_EQ(reread.value(QStringLiteral("Tparlo Comp"), QStringLiteral("TParlo Versão")),
              QStringLiteral("3.2.0.0"));
    // Looks at the raw bytes, because reading back through IniFile would also succeed with another
    // encoding.
    EXPECT_TRUE(readWholeFile(path()).contains(QStringLiteral("Versão").toUtf8()));
}

TEST_F(IniFileTest, BinaryFileReadsEmptyAndIsNeverOverwritten)
{
    // The length is given because the first byte is zero: without it the array would end there and
    // be empty.
    const QByteArray garbage("\x00\x01\xFF[x]\x00y=z", 10);
    writeWholeFile(path(), garbage);
    IniFile ini(path());

    EXPECT_FALSE(ini.isUsable());
    EXPECT_FALSE(ini.errorText().isEmpty());
    EXPECT_TRUE(ini.value(QStringLiteral("x"), QStringLiteral("y")).isEmpty());
    // Changing a value in memory is accepted even here; the refusal comes from save().
    ini.setValue(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"));
    EXPECT_THROW(ini.save(), Failure);
    EXPECT_EQ(readWholeFile(path()), garbage);
}

// A file cut short or damaged is read as far as it goes; writing it back would drop what the
// reader could not take in (the half line), so it is never written.
TEST_F(IniFileTest, DamagedFileIsReadButNeverRewritten)
{
    // Each row pairs damaged bytes with one entry that lies outside the damage and must still be
    // readable. The last row loses the second byte of "ã", which leaves a lone 0xC3 at the end.
    const struct
    {
        const char *why;
        QByteArray bytes;
        const char *section;
        const char *key;
        const char *value;
    } rows[] = {
        {"cut in a key", "[Path Defines]\nGPU=1\nLog Sev", "Path Defines", "GPU", "1"},
        {"cut in a section", "[A]\r\nx=1\r\n[Tparlo Co", "A", "x", "1"},
        {"a stray line", "[SERVIDOR]\r\nSERVIDOR LOGADO LOJA\r\n[X]\r\ny=2\r\n", "X", "y", "2"},
        // Found by fuzzing: the text after the bracket was dropped on the write-back, and with
        // it the only bytes that showed the file to be Windows-1252.
        {"text after a section", "[Informacao]'\x8F=s1n\r\nActive=1\r\n", "Informacao", "Active",
         "1"},
        // UTF-8 up to a last character cut in half: still UTF-8, accents intact.
        {"cut in a character",
         QStringLiteral("[Tparlo Comp]\nEndereço Cliente Web=http://a/\n"
                        "Caminho JS=https://s/ã")
             .toUtf8()
             .chopped(1),
         "Tparlo Comp", "Endereço Cliente Web", "http://a/"},
    };
    for (const auto &row : rows) {
        writeWholeFile(path(), row.bytes);
        IniFile ini(path());
        EXPECT_TRUE(ini.isUsable()) << row.why;
        EXPECT_EQ(ini.value(QString::fromUtf8(row.section), QString::fromUtf8(row.key)),
                  QString::fromUtf8(row.value))
            << row.why;
        // Usable and refused at once: isUsable() speaks for reading, saveRefusal() for writing. A
        // caller that means to save has to ask the second.
        EXPECT_FALSE(ini.saveRefusal().isEmpty()) << row.why;
        ini.setValue(QStringLiteral("A"), QStringLiteral("novo"), QStringLiteral("1"));
        EXPECT_THROW(ini.save(), Failure) << row.why;
        EXPECT_EQ(readWholeFile(path()), row.bytes) << row.why;
    }
}

// Found by fuzzing: a Windows-1252 file whose only sign of it goes with a comment the reader
// drops would be written back as valid UTF-8 and read as other text next time.
TEST_F(IniFileTest, WindowsFileThatWouldReadAsUtf8AfterTheWriteIsNotWritten)
{
    // C3 A7 is "ç" in UTF-8 but "Ã§" in Windows-1252. The lone 8F in the comment is invalid UTF-8
    // and so decides for Windows-1252; without that comment the same two bytes would read as "ç".
    const QByteArray original("[A]\r\nChave=\xC3\xA7\r\n[B] ; \x8F\r\n");
    writeWholeFile(path(), original);
    IniFile ini(path());
    EXPECT_EQ(ini.value(QStringLiteral("A"), QStringLiteral("Chave")), QStringLiteral("Ã§"));
    ini.setValue(QStringLiteral("A"), QStringLiteral("novo"), QStringLiteral("1"));

    EXPECT_THROW(ini.save(), Failure);
    EXPECT_FALSE(ini.saveRefusal().isEmpty());
    EXPECT_EQ(readWholeFile(path()), original);
}

TEST_F(IniFileTest, FileCutAtALineEndIsWholeAndMayBeRewritten)
{
    // Blank lines, an indented section, a comment after a section and a key with an empty value
    // are all whole lines, so none of them bars the save. Text after the bracket without a
    // semicolon does, as in the damaged rows above.
    writeWholeFile(path(), "; nota\r\n\r\n[A]\r\nx=1\r\n  [B] ; fim\r\ny=\r\n");
    IniFile ini(path());
    EXPECT_TRUE(ini.saveRefusal().isEmpty()) << ini.saveRefusal().toStdString();
    ini.setValue(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("2"));
    ini.save();
    const QByteArray saved = readWholeFile(path());
    EXPECT_TRUE(saved.contains("x=1\r\n")) << saved.constData();
    EXPECT_TRUE(saved.contains("z=2\r\n")) << saved.constData();
}

TEST_F(IniFileTest, ARepeatedKeyReadsAsItsFirstValueWhichSetValueChanges)
{
    writeWholeFile(path(), "[S]\r\nK=first\r\nk=second\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("first"));

    // Section and key match in any letter case, so "s" and "k" reach [S] and its first K; the
    // second entry keeps its value.
    ini.setValue(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("new"));
    ini.save();
    // The reader keeps one spelling of a repeated key.
    EXPECT_EQ(readWholeFile(path()), QByteArray("[S]\r\nK=new\r\nK=second\r\n"));
    // The changed entry must still come first in the file, or a new reader would return "second".
    EXPECT_EQ(IniFile(path()).value(QStringLiteral("S"), QStringLiteral("K")),
              QStringLiteral("new"));
}

// A value from outside (a CNPJ from the database) must not add lines of its own.
TEST_F(IniFileTest, AValueWithALineBreakIsRefused)
{
    IniFile ini(path());
    // CR LF, a lone LF and a lone CR are each refused. The first value would otherwise open a
    // [SERVIDOR] section of its own.
    for (const QString &value :
         {QStringLiteral("1\r\n[SERVIDOR]"), QStringLiteral("1\nX=2"), QStringLiteral("1\r")}) {
        EXPECT_THROW(ini.setValue(QStringLiteral("S"), QStringLiteral("K"), value), Failure);
        EXPECT_THROW(ini.saveValueLine(QStringLiteral("S"), QStringLiteral("K"), value), Failure);
    }
    // The refusal comes before anything changes: no entry in memory, and no file created by
    // saveValueLine().
    EXPECT_FALSE(ini.contains(QStringLiteral("S"), QStringLiteral("K")));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(IniFileTest, SaveValueLineChangesOnlyThatLine)
{
    const QByteArray windows = AnsiCodePage::fromUnicode(QStringLiteral(
        "; comentário\r\n[SERVIDOR]\r\nSERVIDOR LOGADO=LOJA\r\n  ; nota\r\n[ATUALIZADOR]\r\n"
        "Cnpj = 1\r\nCNPJ=2\r\n\r\n[OUTRA]\r\nChave=Ação\r\n"));
    // A found key keeps its text up to the equals sign and loses the rest, so "Cnpj = 1" becomes
    // "Cnpj =9". A missing key goes after the last entry of its section, before a trailing
    // comment. A new section first ends an unfinished last line: "B=1" gets its line feed before
    // "[NOVA]".
    const struct
    {
        const char *name;
        QByteArray before;
        QString section;
        QByteArray after;
    } rows[] = {
        {"first of two, key spelling kept", windows, QStringLiteral("atualizador"),
         QByteArray(windows).replace("Cnpj = 1", "Cnpj =9")},
        {"missing key joins its section", windows, QStringLiteral("SERVIDOR"),
         QByteArray(windows).replace("LOJA\r\n  ; nota\r\n", "LOJA\r\nCNPJ=9\r\n  ; nota\r\n")},
        {"missing section goes at the end", "[A]\nB=1", QStringLiteral("NOVA"),
         "[A]\nB=1\n[NOVA]\nCNPJ=9\n"},
        {"new file", {}, QStringLiteral("NOVA"), "[NOVA]\nCNPJ=9\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one path, so the file of the row before must go, or the "new file" row
        // would find it.
        QFile::remove(path());
        // A default-built QByteArray is null and stands here for no file at all, which differs
        // from an empty file.
        if (!row.before.isNull())
            writeWholeFile(path(), row.before);
        IniFile ini(path());

        ini.saveValueLine(row.section, QStringLiteral("CNPJ"), QStringLiteral("9"));

        EXPECT_EQ(readWholeFile(path()), row.after);
        // The same object must know the new value too, without being opened again.
        EXPECT_EQ(ini.value(row.section, QStringLiteral("CNPJ")), QStringLiteral("9"));
    }
}

TEST_F(IniFileTest, AnOwnerOnlyFileIsWrittenSoAlsoOverAReadableOne)
{
    writeWholeFile(path(), "[S]\nK=1\n");
    // Starts from a file others can read, so the test shows that saving narrows the rights of an
    // existing file.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::permissions(path()) | QFile::ReadOther));
    IniFile ini(path());
    ini.setOwnerOnly(true);
    ini.setValue(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("2"));
    ini.save();
    // The mask takes Qt's owner, group and other bits. It leaves out the user bits (0x0700), which
    // tell what the current user may do and would spoil the comparison.
    EXPECT_EQ(QFile::permissions(path()) & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace
