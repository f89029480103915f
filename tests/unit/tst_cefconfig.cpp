/*
 * Runs TCEFConfig over a settings file in a temporary folder and checks both the values it holds
 * afterwards and the file it leaves behind. A test prepares the file with setIni, starts a
 * configuration, then compares its getters and a fresh read through ini. The order matters: a
 * setting reaches the configuration during StartMainProcess, so an edit made later is not picked
 * up. The clock is the fixture's `now`, which tests move to age the recorded last load.
 * Parameterised suites repeat the same steps over rows of times, paths, booleans and command
 * lines.
 */
#include "browser/cefconfig.h"
#include "common/failure.h"
#include "common/inifile.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The names are spelled as the file holds them, accents included; a name the start does not write
// would read back as "<missing>".
const QString kPaths = QStringLiteral("Path Defines");
const QString kComp = QStringLiteral("Tparlo Comp");
const QString kLastLoad = QStringLiteral("Ultima interação");
// There is no "--type=" argument here, so StartMainProcess takes the call for the program itself
// and returns true.
const QStringList kProgram = {QStringLiteral("/opt/pontuaro/pontuaro")};

class CefConfigTest : public ::testing::Test
{
protected:
    // A trailing slash in the name survives, so folder("logs/") ends in "/". Several expectations
    // depend on that, because the configuration treats the text after the last slash as a name and
    // not as a folder.
    QString folder(const QString &name = {}) const
    {
        return name.isEmpty() ? dir.path() : dir.filePath(name);
    }
    QString iniPath() const { return folder(QStringLiteral("ConfTParlo.ini")); }

    // A configuration of this folder whose clock reads `now`.
    std::unique_ptr<TCEFConfig> makeConfig()
    {
        // The clock captures the fixture and reads `now` at each call, so moving `now` also moves
        // the time of a configuration that already exists. The configuration must therefore not
        // outlive the test.
        auto config = std::make_unique<TCEFConfig>(folder());
        config->SetClock([this] { return now; });
        return config;
    }

    std::unique_ptr<TCEFConfig> start()
    {
        // EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in
        // a function that returns one. A refused start marks the test as failed, and the
        // configuration is still handed back.
        auto config = makeConfig();
        EXPECT_TRUE(config->StartMainProcess(kProgram));
        return config;
    }

    void setIni(const QString &section, const QString &key, const QString &value)
    {
        // The file is read first and saved whole, so settings made by earlier calls stay. On a
        // fresh folder this creates the file, which lets a test plant a value before the first
        // start.
        IniFile ini(iniPath());
        ini.setValue(section, key, value);
        ini.save();
    }

    QString ini(const QString &section, const QString &key) const
    {
        // The file is opened anew at each call, so the answer is what lies on disk and not what a
        // configuration remembers. The fallback text tells an absent key from a key with an empty
        // value.
        return IniFile(iniPath()).value(section, key, QStringLiteral("<missing>"));
    }

    // GoogleTest builds a new fixture for each test, so no settings file carries over from one
    // test to the next. The folder is deleted with the fixture.
    QTemporaryDir dir;
    // The times expected below are counted from this moment, written in the file as 03/05/24
    // 14:05:09, day before month.
    QDateTime now{QDate(2024, 5, 3), QTime(14, 5, 9)};
};

// On an empty folder the start itself has to write the file, so the table below doubles as the
// list of defaults.
TEST_F(CefConfigTest, FreshFolderGetsTheWholeFile)
{
    const auto config = start();

    struct Entry
    {
        QString section;
        QString key;
        QString value;
    };
    // An empty value means the key must be present without text, since an absent one would read as
    // "<missing>". Among the path settings, Log Console alone gets a real folder as its default.
    const Entry expected[] = {
        {"Informacao", "Aplicativo vinculado", folder("pontuaro")},
        {"Informacao", "Valor True", "1"},
        {"Informacao", "Valor False", "0"},
        {kPaths, "GPU", "1"},
        {kPaths, "Log Severity", "0"},
        {kPaths, "Log Console Active", "0"},
        {kPaths, "FrameWork", ""},
        {kPaths, "Binary", ""},
        {kPaths, "Locales", ""},
        {kPaths, "Cache", ""},
        {kPaths, "Data User", ""},
        {kPaths, "Log File", ""},
        {kPaths, "Log Console", folder("LogTparlo/")},
        {kComp, kLastLoad, "03/05/24 14:05:09"},
        {kComp, "TParlo Versão", "3.2.0.0"},
        {kComp, "Caminho JS", "https://pontuaro.example/Source/JS/js.abr"},
        {kComp, "Chave Pública JS", ""},
        {kComp, "Endereço Cliente Web", "https://web.whatsapp.com/"},
        {kComp, "CEF4 Versão", "78.3.9.0"},
        {kComp, "CHROME Versão", "78.0.3904.108"},
        {kComp, "Dlls", "libcef.dll / chrome_elf.dll"},
    };
    // The key is added to the message because the loop would otherwise not tell which entry
    // failed.
    for (const Entry &entry : expected)
        EXPECT_EQ(ini(entry.section, entry.key), entry.value) << entry.key.toStdString();

    EXPECT_TRUE(config->IniFileOpen());
    EXPECT_TRUE(config->IniFileProblem().isEmpty());
    EXPECT_EQ(config->PathJs(), folder("js.abr"));
    // The fresh file records the clock as the last load, so its age is zero and the script is not
    // overdue. `now` carries no milliseconds, so a time kept to the second can equal it.
    EXPECT_EQ(config->PathJsUpdate(), now);
    EXPECT_FALSE(config->PathJsOverdue());
    EXPECT_FALSE(config->ErrorInt());
    EXPECT_TRUE(config->EnableGPU());
    EXPECT_FALSE(config->LogSeverity());
    EXPECT_EQ(config->DisableFeatures(), QStringLiteral("NetworkService,OutOfBlinkCors"));
    EXPECT_EQ(config->LogConsole(), folder("LogTparlo/"));
    EXPECT_FALSE(config->LogConsoleActive());
    // The default log folder is created on disk by the start, not merely named in the file.
    EXPECT_TRUE(QFileInfo(folder("LogTparlo")).isDir());
    EXPECT_EQ(config->JSURL(), TParloJS_JSUrlPadrao);
    EXPECT_TRUE(config->JSPublicKey().isEmpty());
}

TEST_F(CefConfigTest, SecondStartWithTheSameSettingsLeavesTheLastLoadAlone)
{
    start();
    // Copied before the clock moves, because the second start must still report the first one's
    // time.
    const QDateTime firstStart = now;
    // Two hours are well past the limit of about fifty minutes that the LastLoadTest rows mark
    // out.
    now = now.addSecs(2 * 3600);

    const auto second = start();

    // Nothing differed from what the start would write, so it records no new load. Were the time
    // renewed at each start, the script would never become overdue.
    EXPECT_FALSE(second->Alterdo());
    EXPECT_EQ(ini(kComp, kLastLoad), QStringLiteral("03/05/24 14:05:09"));
    EXPECT_EQ(second->PathJsUpdate(), firstStart);
    EXPECT_TRUE(second->PathJsOverdue());
}

TEST_F(CefConfigTest, ChangedSettingCountsAsAFreshLoad)
{
    start();
    // The start does not adopt this value: it puts its own text back, and that correction is what
    // counts as the change.
    setIni(kComp, QStringLiteral("Dlls"), QStringLiteral("outra.dll"));
    now = now.addSecs(2 * 3600);

    const auto second = start();

    EXPECT_TRUE(second->Alterdo());
    EXPECT_EQ(ini(kComp, QStringLiteral("Dlls")), QStringLiteral("libcef.dll / chrome_elf.dll"));
    // The correction renews the last load to the moved clock, 14:05:09 plus two hours, so the
    // script is not overdue although the first load is two hours old.
    EXPECT_EQ(ini(kComp, kLastLoad), QStringLiteral("03/05/24 16:05:09"));
    EXPECT_FALSE(second->PathJsOverdue());
}

// One text for the last load in the file, the time it must be read as, and whether that time is
// overdue at 14:05:09.
struct LastLoadCase
{
    const char *recorded;
    QDateTime expected;
    bool overdue;
};

// GoogleTest finds this function through the namespace of the row type and uses it to show a row;
// without it the row would be printed as raw bytes.
void PrintTo(const LastLoadCase &row, std::ostream *out)
{
    *out << '"' << row.recorded << '"';
}

class LastLoadTest : public CefConfigTest, public ::testing::WithParamInterface<LastLoadCase>
{
};

TEST_P(LastLoadTest, ReadsTheRecordedTimeAndJudgesTheAge)
{
    // This first start fills the file. If the recorded time were planted in an empty folder, the
    // next start would have settings to write, count as a fresh load and replace the time under
    // test.
    start();
    setIni(kComp, kLastLoad, QString::fromUtf8(GetParam().recorded));

    const auto config = start();

    EXPECT_EQ(config->PathJsUpdate(), GetParam().expected) << GetParam().recorded;
    EXPECT_EQ(config->PathJsOverdue(), GetParam().overdue) << GetParam().recorded;
}

// The time reported when the recorded text is no valid date. It lies so far back that it counts as
// overdue without a special case, and it differs from the readable row of the same day by the
// hour.
const QDateTime kUnreadable(QDate(1500, 1, 1), QTime(0, 0));

// The limit shows in whole minutes: 13:15:09 is 50 minutes old and 13:14:10 is 50 minutes 59
// seconds, both accepted, while 13:14:09 is 51 minutes and overdue. Ahead of the clock, 50 minutes
// pass and 51 do not. Year 80 is read as 1980, as 2080 would be 56 years away. A day that does not
// exist, the ISO form and an empty text all give kUnreadable.
INSTANTIATE_TEST_SUITE_P(
    Rows, LastLoadTest,
    ::testing::Values(
        // The clock reads 03/05/24 14:05:09.
        LastLoadCase{"03/05/24 13:15:09", QDateTime(QDate(2024, 5, 3), QTime(13, 15, 9)), false},
        LastLoadCase{"03/05/24 13:14:10", QDateTime(QDate(2024, 5, 3), QTime(13, 14, 10)), false},
        LastLoadCase{"03/05/24 13:14:09", QDateTime(QDate(2024, 5, 3), QTime(13, 14, 9)), true},
        // A recorded time far ahead counts as overdue too.
        LastLoadCase{"03/05/24 14:55:09", QDateTime(QDate(2024, 5, 3), QTime(14, 55, 9)), false},
        LastLoadCase{"03/05/24 14:56:09", QDateTime(QDate(2024, 5, 3), QTime(14, 56, 9)), true},
        LastLoadCase{"03/05/25 14:05:09", QDateTime(QDate(2025, 5, 3), QTime(14, 5, 9)), true},
        // Two-digit years lie within fifty years before and after now.
        LastLoadCase{"03/05/80 14:05:09", QDateTime(QDate(1980, 5, 3), QTime(14, 5, 9)), true},
        LastLoadCase{"01/01/1500 05:00:00", QDateTime(QDate(1500, 1, 1), QTime(5, 0)), true},
        LastLoadCase{"3/5/2024 14:00", QDateTime(QDate(2024, 5, 3), QTime(14, 0)), false},
        LastLoadCase{"31/02/24 10:00:00", kUnreadable, true},
        LastLoadCase{"2024-05-03T14:05:09", kUnreadable, true},
        LastLoadCase{"", kUnreadable, true}));

// Cache differs from the settings in PathSettingTest, where a folder that does not exist stops the
// start.
TEST_F(CefConfigTest, CacheFolderThatDoesNotExistIsCreated)
{
    const QString cache = folder("novo/pasta/cache");
    setIni(kPaths, QStringLiteral("Cache"), cache);

    const auto config = start();

    // The folder is the part up to the last slash, so "novo/pasta" must exist afterwards. Nothing
    // is claimed about "cache" itself.
    EXPECT_TRUE(QFileInfo(folder("novo/pasta")).isDir());
    EXPECT_EQ(config->PathCache(), cache);
    EXPECT_EQ(ini(kPaths, QStringLiteral("Cache")), cache);
}

// Pairs a key of the file with the getter that shows its value, so one test body serves all the
// path settings that share a rule.
struct PathCase
{
    const char *key;
    // A plain function pointer is enough because the lambdas in the rows capture nothing.
    QString (*setting)(const TCEFConfig &);
};

void PrintTo(const PathCase &row, std::ostream *out)
{
    *out << row.key;
}

class PathSettingTest : public CefConfigTest, public ::testing::WithParamInterface<PathCase>
{
protected:
    QString key() const { return QString::fromUtf8(GetParam().key); }
};

TEST_P(PathSettingTest, FolderThatDoesNotExistStopsTheStartWithItsPath)
{
    // The folder part of this value is "nada/", which was never created. The message must name
    // that part, slash included, and not the whole value.
    setIni(kPaths, key(), folder("nada/alvo"));
    // Taken after setIni, so the later comparison shows whether the failed start changed anything.
    const QByteArray before = readWholeFile(iniPath());

    // start() would let the Failure escape and end the test, so the configuration is started by
    // hand here.
    auto config = makeConfig();
    // EXPECT_THROW would check the type alone; the catch block is needed to compare the text.
    try {
        config->StartMainProcess(kProgram);
        ADD_FAILURE() << "the start went on";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("O caminho %1 é inválido").arg(folder("nada/")));
    }
    // The paths are checked before anything is saved: the file does not even gain the defaults a
    // good start would add.
    EXPECT_EQ(readWholeFile(iniPath()), before);
}

TEST_P(PathSettingTest, ExistingFolderIsTakenAndRecorded)
{
    // Only "existe" is created. The last part, "alvo", does not exist and is accepted all the
    // same, as the rule concerns the folder part.
    QDir().mkpath(folder("existe"));
    const QString value = folder("existe/alvo");
    setIni(kPaths, key(), value);

    const auto config = start();

    EXPECT_EQ(GetParam().setting(*config), value);
    EXPECT_EQ(ini(kPaths, key()), value);
}

TEST_P(PathSettingTest, BareNameHasNoFolderAndStopsTheStart)
{
    // Without a slash the value has no folder part at all, and that is refused like a folder that
    // is missing.
    setIni(kPaths, key(), QStringLiteral("locales"));
    auto config = makeConfig();
    EXPECT_THROW(config->StartMainProcess(kProgram), Failure);
}

// The getters' names do not follow the keys, "Binary" being read through PathResourcesDirPath, so
// the pairs must be kept as they are. Cache is left out because its folder is created instead of
// refused.
INSTANTIATE_TEST_SUITE_P(Keys, PathSettingTest,
                         ::testing::Values(PathCase{"FrameWork",
                                                    [](const TCEFConfig &c) {
                                                        return c.PathFrameworkDirPath();
                                                    }},
                                           PathCase{"Binary",
                                                    [](const TCEFConfig &c) {
                                                        return c.PathResourcesDirPath();
                                                    }},
                                           PathCase{"Locales",
                                                    [](const TCEFConfig &c) {
                                                        return c.PathLocalesDirPath();
                                                    }},
                                           PathCase{"Data User",
                                                    [](const TCEFConfig &c) {
                                                        return c.PathUserDataPath();
                                                    }},
                                           PathCase{"Log File", [](const TCEFConfig &c) {
                                                        return c.PathLogFile();
                                                    }}));

TEST_F(CefConfigTest, LogConsoleWithoutTrailingSeparatorLogsIntoItsParent)
{
    // With no slash at the end, "console" counts as a name and is cut off, leaving "logs/" as the
    // folder.
    setIni(kPaths, QStringLiteral("Log Console"), folder("logs/console"));
    setIni(kPaths, QStringLiteral("Log Console Active"), QStringLiteral("1"));

    const auto config = start();

    EXPECT_EQ(config->LogConsole(), folder("logs/"));
    EXPECT_TRUE(config->LogConsoleActive());
    EXPECT_TRUE(QFileInfo(folder("logs")).isDir());
    // Creating the folder from the uncut value would leave this one behind.
    EXPECT_FALSE(QFileInfo::exists(folder("logs/console")));
    // The cut form is written back, so the file and the running program agree on the folder.
    EXPECT_EQ(ini(kPaths, QStringLiteral("Log Console")), folder("logs/"));
}

// The same text goes into two settings with opposite defaults, GPU on and Log Severity off, so a
// fallback to the default can be told from a value that was read.
struct BoolCase
{
    const char *written;
    bool gpu;
    bool logSeverity;
};

void PrintTo(const BoolCase &row, std::ostream *out)
{
    *out << '"' << row.written << '"';
}

class BoolSettingTest : public CefConfigTest, public ::testing::WithParamInterface<BoolCase>
{
};

TEST_P(BoolSettingTest, ReadsNumbersAndFallsBackToTheDefaultOtherwise)
{
    setIni(kPaths, QStringLiteral("GPU"), QString::fromUtf8(GetParam().written));
    setIni(kPaths, QStringLiteral("Log Severity"), QString::fromUtf8(GetParam().written));

    const auto config = start();

    EXPECT_EQ(config->EnableGPU(), GetParam().gpu);
    EXPECT_EQ(config->LogSeverity(), GetParam().logSeverity);
    // The file ends up with the value in its plain form: "-1" and "sim" both become "1" for GPU.
    EXPECT_EQ(ini(kPaths, QStringLiteral("GPU")), GetParam().gpu ? "1" : "0");
}

// "-1" is a number other than zero and reads as true. "sim" and the empty text are not numbers, so
// each setting keeps its own default and the two columns differ.
INSTANTIATE_TEST_SUITE_P(Rows, BoolSettingTest,
                         ::testing::Values(BoolCase{"1", true, true}, BoolCase{"0", false, false},
                                           BoolCase{"-1", true, true}, BoolCase{"sim", true, false},
                                           BoolCase{"", true, false}));

TEST_F(CefConfigTest, PageScriptAndWebClientAddressesComeFromTheFile)
{
    const QString url = QStringLiteral("https://127.0.0.1:8443/js.abr");
    const QString key = QStringLiteral("MCowBQYDK2VwAyEA");
    const QString webClient = QStringLiteral("http://127.0.0.1:8080/");
    // These settings belong to the user: the start takes them over, whereas it resets a value such
    // as Dlls to its own text.
    setIni(kComp, QStringLiteral("Caminho JS"), url);
    setIni(kComp, QStringLiteral("Chave Pública JS"), key);
    setIni(kComp, QStringLiteral("Endereço Cliente Web"), webClient);

    const auto config = start();

    EXPECT_EQ(config->JSURL(), url);
    EXPECT_EQ(config->JSPublicKey(), key);
    EXPECT_EQ(config->WebClientUrl(), webClient);
    EXPECT_EQ(ini(kComp, QStringLiteral("Caminho JS")), url);
}

TEST_F(CefConfigTest, BinarySettingsFileIsReportedAndLeftUntouched)
{
    // The length is passed because the data begins with a zero byte, where a constructor without a
    // length would stop.
    const QByteArray garbage("\x00\x01\xFF[Path Defines]\x00GPU=0\x89PNG", 24);
    writeWholeFile(iniPath(), garbage);

    // start() expects success, so a file that cannot be read as settings must not keep the program
    // from running.
    const auto config = start();
    // Both ways of writing are tried, since either could otherwise replace the user's file with a
    // new one.
    config->UpdateIniFile(kPaths, QStringLiteral("Auto Receiver attached"), QStringLiteral("-1"));
    config->UpdateDateIniFile();

    EXPECT_TRUE(config->IniFileProblem().contains(QStringLiteral("ConfTParlo.ini")));
    EXPECT_EQ(readWholeFile(iniPath()), garbage);
    // The bytes contain "GPU=0", yet the default holds: nothing is picked out of a file that was
    // refused as a whole.
    EXPECT_TRUE(config->EnableGPU());
    EXPECT_EQ(config->LogConsole(), folder("LogTparlo/"));
}

TEST_F(CefConfigTest, UpdateIniFileWritesOnlyChangesAndOnlyOnceStarted)
{
    // Before StartMainProcess an update must do nothing. Helper processes also hold a
    // configuration that never started, and they must not create the file.
    const auto unstarted = makeConfig();
    unstarted->UpdateIniFile(kPaths, QStringLiteral("Auto Receiver attached"),
                             QStringLiteral("-1"));
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    EXPECT_FALSE(unstarted->Alterdo());

    // The first start writes the defaults, so the second finds nothing to change and begins with
    // Alterdo false. Without that, the checks below would prove nothing.
    start();
    const auto config = start();
    ASSERT_FALSE(config->Alterdo());

    // Key and value differ from the stored ones in letter case alone, and that does not count as a
    // change.
    config->UpdateIniFile(kComp, QStringLiteral("DLLS"),
                          QStringLiteral("LIBCEF.DLL / CHROME_ELF.DLL"));
    EXPECT_FALSE(config->Alterdo());

    // This key is not in the file yet, so the value is written and the configuration is marked as
    // changed.
    config->UpdateIniFile(kPaths, QStringLiteral("Auto Receiver attached"), QStringLiteral("-1"));
    EXPECT_TRUE(config->Alterdo());
    EXPECT_EQ(ini(kPaths, QStringLiteral("Auto Receiver attached")), QStringLiteral("-1"));

    now = now.addSecs(60);
    // Writes the clock as the last load and moves the value in memory along with it, so
    // PathJsUpdate agrees with the file without another start.
    config->UpdateDateIniFile();
    EXPECT_EQ(ini(kComp, kLastLoad), QStringLiteral("03/05/24 14:06:09"));
    EXPECT_EQ(config->PathJsUpdate(), now);
}

// The file may be edited beside the running program (the settings dialog, "--set"): a value
// the program writes afterwards keeps those edits.
TEST_F(CefConfigTest, WritesAfterTheStartKeepEditsMadeSince)
{
    const auto config = start();
    // A second IniFile plays the other writer. It saves its line at once, after the configuration
    // has already read the file.
    IniFile edited(iniPath());
    edited.saveValueLine(kComp, QStringLiteral("Endereço Cliente Web"),
                         QStringLiteral("https://editado.example/"));

    now = now.addSecs(60);
    config->UpdateDateIniFile();
    // This fails if the configuration saves the contents it remembers from its start instead of
    // changing its own line in the current file.
    EXPECT_EQ(ini(kComp, QStringLiteral("Endereço Cliente Web")),
              QStringLiteral("https://editado.example/"));
    EXPECT_EQ(ini(kComp, kLastLoad), QStringLiteral("03/05/24 14:06:09"));
}

// A command line, program name first, and whether it belongs to the program itself or to one of
// the browser's helper processes.
struct ProcessCase
{
    QStringList arguments;
    bool mainProcess;
};

void PrintTo(const ProcessCase &row, std::ostream *out)
{
    *out << row.arguments.join(QLatin1Char(' ')).toStdString();
}

class ProcessKindTest : public CefConfigTest, public ::testing::WithParamInterface<ProcessCase>
{
};

TEST_P(ProcessKindTest, OnlyTheProgramItselfGoesOn)
{
    // start() expects true, so the rows for helper processes need the bare configuration.
    auto config = makeConfig();
    EXPECT_EQ(config->StartMainProcess(GetParam().arguments), GetParam().mainProcess);
    // A helper process returns before touching the settings, so the file neither appears nor
    // counts as open.
    EXPECT_EQ(QFileInfo::exists(iniPath()), GetParam().mainProcess);
    EXPECT_EQ(config->IniFileOpen(), GetParam().mainProcess);
}

// The argument must begin with exactly "--type=": "--typeface=x" and "-type=renderer" do not
// match. Its place does not matter, as the last row has another switch before it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProcessKindTest,
    ::testing::Values(ProcessCase{{"pontuaro"}, true},
                      ProcessCase{{"pontuaro", "--typeface=x", "-type=renderer"}, true},
                      ProcessCase{{"pontuaro", "--type=renderer"}, false},
                      ProcessCase{{"pontuaro", "--no-sandbox", "--type=gpu-process"}, false}));

TEST_F(CefConfigTest, SecondCallReportsTheStartedProgramWithoutReadingAgain)
{
    const auto config = start();
    setIni(kPaths, QStringLiteral("GPU"), QStringLiteral("0"));
    // These arguments would mark a helper process on a first call. Once started, the configuration
    // answers true without looking at them, and the GPU value just written stays unread.
    EXPECT_TRUE(config->StartMainProcess({QStringLiteral("pontuaro"), QStringLiteral("--type=x")}));
    EXPECT_TRUE(config->EnableGPU());
}

// --- Values that could reach further than their setting ------------------------------------

// A quote or blank in the log file ended the switch and started others (a debugging port).
TEST_F(CefConfigTest, ALogFileWithQuotesOrBlanksIsRefusedAndKeptInTheFile)
{
    // One value for each refused character: double quote, single quote, space and tab.
    const QString values[] = {QStringLiteral("a\" \"--remote-debugging-port=9333"),
                              QStringLiteral("a'--x"), QStringLiteral("com espaço.log"),
                              QStringLiteral("a\t.log")};
    for (const QString &name : values) {
        SCOPED_TRACE(name.toStdString());
        // The folder part exists, so a refusal here comes from the characters in the name and not
        // from a missing folder.
        const QString value = folder() + QLatin1Char('/') + name;
        setIni(kPaths, QStringLiteral("Log File"), value);

        const auto config = start();

        // A refused value does not stop the start, unlike a missing folder; the program runs
        // without a log file and lists the refusal.
        EXPECT_TRUE(config->PathLogFile().isEmpty());
        // ASSERT, because the next line reads the first entry.
        ASSERT_EQ(config->SettingRefusals().size(), 1);
        EXPECT_TRUE(config->SettingRefusals()[0].contains(QStringLiteral("Log File")));
        EXPECT_EQ(ini(kPaths, QStringLiteral("Log File")), value);
        // The setter has no list of refusals to fill during a start, so the same value makes it
        // throw.
        EXPECT_THROW(config->SetPathLogFile(value), Failure);
    }
}

TEST_F(CefConfigTest, TheWebClientMustUseHttpsOrStayOnThisComputer)
{
    const struct
    {
        const char *address;
        bool accepted;
    } rows[] = {{"https://web.example.com/", true}, {"http://127.0.0.1:8123/", true},
                {"http://localhost:8123/", true},   {"http://[::1]:8123/", true},
                {"http://web.example.com/", false}, {"http://127.0.0.1.example.com/", false},
                {"file:///etc/passwd", false},      {"javascript:alert(1)", false},
                {"ftp://web.example.com/", false},  {"https://", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.address);
        const QString address = QString::fromLatin1(row.address);
        setIni(kComp, QStringLiteral("Endereço Cliente Web"), address);

        const auto config = start();

        // A refused address is replaced by the built-in one for this run and reported once, while
        // the file keeps what was written.
        EXPECT_EQ(config->WebClientUrl(), row.accepted ? address : FrmConsole_JS_URL);
        EXPECT_EQ(config->SettingRefusals().size(), row.accepted ? 0 : 1);
        EXPECT_EQ(ini(kComp, QStringLiteral("Endereço Cliente Web")), address);
    }
}

TEST_F(CefConfigTest, RemoteDebuggingIsOffUnlessTheDeveloperSettingAsks)
{
    // Each start() builds a new configuration that reads the file again, which is why the setting
    // planted in between takes effect.
    EXPECT_FALSE(start()->RemoteDebugging());
    setIni(QStringLiteral("Developer"), QStringLiteral("Remote Debugging"), QStringLiteral("1"));
    EXPECT_TRUE(start()->RemoteDebugging());
}

} // namespace
