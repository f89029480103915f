/*
 * Runs TParloConfig against a temporary folder and checks both what its getters return and what
 * reaches ConfTParlo.ini there. The shared fixture starts a TCEFConfig on that folder and
 * publishes it through GlobalCEFApp before a test constructs its TParloConfig on the same folder.
 * The attachment tests follow the folder on disk, the recorded path and the refusal of an
 * impossible path. The parameterised tests feed numbers at and beyond the limits: zoom is clamped,
 * the battery level throws, and the monitor interval falls back to its default.
 */
#include "browser/cefconfig.h"
#include "browser/translatorparlo.h"
#include "chat/parloconfig.h"
#include "common/failure.h"
#include "common/inifile.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kPaths = QStringLiteral("Path Defines");

class ParloConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests compare whole Portuguese messages, so the language is fixed before anything
        // can produce a text.
        TTranslatorParlo().SetTranslator(TL_Portugues_BR);
        // A failure here leaves SetUp at once; the test body is then skipped and GlobalCEFApp
        // stays unset.
        ASSERT_TRUE(runtime.StartMainProcess({QStringLiteral("pontuaro")}));
        GlobalCEFApp = &runtime;
    }
    // The global points at a member of the fixture, which is destroyed after TearDown, so it must
    // not outlive the test.
    void TearDown() override { GlobalCEFApp = nullptr; }

    QString path(const QString &name) const { return dir.filePath(name); }
    // Opens the settings file anew on each call, so the value comes from the file and not from the
    // TParloConfig under test.
    QString recorded(const QString &key) const
    {
        return IniFile(path(QStringLiteral("ConfTParlo.ini"))).value(kPaths, key);
    }

    // Must stay declared before runtime, whose initialiser uses its path. Destruction runs in
    // reverse, so the folder is removed only after runtime is gone.
    QTemporaryDir dir;
    TCEFConfig runtime{dir.path()};
};

TEST_F(ParloConfigTest, ConstructionPreparesTheAttachmentFolderBesideTheExecutable)
{
    const TParloConfig config(dir.path());

    EXPECT_FALSE(config.AutoStart());
    EXPECT_EQ(config.AutoDelay(), 2500);
    EXPECT_FALSE(config.AutoDelete());
    EXPECT_TRUE(config.ReceiveAttachmentAuto());
    // The getter returns the subfolder with a closing slash, while the settings file records only
    // the parent folder.
    EXPECT_EQ(config.ReceiveAttachmentPath(), path(QStringLiteral("TParloAnexos/")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("TParloAnexos"))).isDir());
    EXPECT_EQ(config.Zoom(), -1);
    EXPECT_EQ(config.LowBatteryIs(), 30);
    EXPECT_EQ(config.SecondsMonitor(), 3);
    EXPECT_EQ(recorded(QStringLiteral("Auto Receiver attached Path")),
              dir.path() + QLatin1Char('/'));
    // Switches are recorded as -1 for true and 0 for false.
    EXPECT_EQ(recorded(QStringLiteral("Auto Receiver attached")), QStringLiteral("-1"));
}

TEST_F(ParloConfigTest, AttachmentFolderIsCreatedInsideTheGivenFolder)
{
    TParloConfig config(dir.path());
    // Neither anexos nor loja exists yet, so the setter has to create the whole chain of folders.
    const QString given = path(QStringLiteral("anexos/loja"));

    config.SetReceiveAttachmentPath(given);
    EXPECT_EQ(config.ReceiveAttachmentPath(), given + QStringLiteral("/TParloAnexos/"));
    EXPECT_TRUE(QFileInfo(given + QStringLiteral("/TParloAnexos")).isDir());
    EXPECT_EQ(recorded(QStringLiteral("Auto Receiver attached Path")), given);

    // Assigning the getter's own result must not nest a second TParloAnexos inside the first, and
    // the recorded parent must stay the same.
    config.SetReceiveAttachmentPath(config.ReceiveAttachmentPath());
    EXPECT_EQ(config.ReceiveAttachmentPath(), given + QStringLiteral("/TParloAnexos/"));
    EXPECT_EQ(recorded(QStringLiteral("Auto Receiver attached Path")), given);
}

TEST_F(ParloConfigTest, FolderThatCannotBeCreatedIsRefusedWithItsPath)
{
    TParloConfig config(dir.path());
    const QString blocker = path(QStringLiteral("arquivo"));
    // A path below a regular file cannot be created, which makes the failure certain.
    writeWholeFile(blocker, "not a folder");

    try {
        config.SetReceiveAttachmentPath(blocker);
        ADD_FAILURE() << "a folder inside a file was accepted";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("Erro ao criar diretório em ") + blocker +
                                      QStringLiteral("/TParloAnexos"));
    }
    // A refused path changes neither the value in memory nor the recorded one.
    EXPECT_EQ(config.ReceiveAttachmentPath(), path(QStringLiteral("TParloAnexos/")));
    EXPECT_EQ(recorded(QStringLiteral("Auto Receiver attached Path")),
              dir.path() + QLatin1Char('/'));
}

TEST_F(ParloConfigTest, ConstructionFailsWhenTheFolderCannotBeCreated)
{
    // A plain file now occupies the name that the constructor needs for its folder.
    writeWholeFile(path(QStringLiteral("TParloAnexos")), "not a folder");
    EXPECT_THROW(TParloConfig config(dir.path()), Failure);
}

TEST_F(ParloConfigTest, AttachmentSwitchIsRecorded)
{
    TParloConfig config(dir.path());
    config.SetReceiveAttachmentAuto(false);
    EXPECT_EQ(recorded(QStringLiteral("Auto Receiver attached")), QStringLiteral("0"));

    config.SetReceiveAttachmentAuto(true);
    EXPECT_EQ(recorded(QStringLiteral("Auto Receiver attached")), QStringLiteral("-1"));
    EXPECT_EQ(config.ReceiveAttachmentPath(), path(QStringLiteral("TParloAnexos/")));
}

struct ZoomCase
{
    int assigned;
    int stored;
    bool notified;
};

void PrintTo(const ZoomCase &row, std::ostream *out)
{
    *out << "Zoom := " << row.assigned;
}

class ZoomTest : public ParloConfigTest, public ::testing::WithParamInterface<ZoomCase>
{
};

// Zoom is kept from -5 to 0. A positive number loses its sign first, so 3 becomes -3, and 9
// becomes -9 and then -5. Assigning -1 repeats the starting value, so no notification is sent.
TEST_P(ZoomTest, KeepsZoomWithinItsStepsAndTellsTheComponent)
{
    TParloConfig config(dir.path());
    int notifications = 0;
    config.OnNotificationCenter = [&](TTypeHeader kind, const QString &value,
                                      TReportObject *record) {
        ++notifications;
        EXPECT_EQ(kind, Th_AlterConfig);
        EXPECT_TRUE(value.isEmpty());
        EXPECT_EQ(record, nullptr);
    };

    config.SetZoom(GetParam().assigned);

    EXPECT_EQ(config.Zoom(), GetParam().stored);
    EXPECT_EQ(notifications, GetParam().notified ? 1 : 0);
}

// Zoom starts at -1.
INSTANTIATE_TEST_SUITE_P(Rows, ZoomTest,
                         ::testing::Values(ZoomCase{3, -3, true}, ZoomCase{-9, -5, true},
                                           ZoomCase{9, -5, true}, ZoomCase{0, 0, true},
                                           ZoomCase{-5, -5, true}, ZoomCase{-1, -1, false}));

TEST_F(ParloConfigTest, ZoomWithoutHandlerIsStoredQuietly)
{
    TParloConfig config(dir.path());
    config.SetZoom(-2);
    EXPECT_EQ(config.Zoom(), -2);
}

// Shared by the battery and monitor tests.
struct NumberCase
{
    int assigned;
    // Without a value the assignment must be refused and the setting kept.
    std::optional<int> stored;
};

void PrintTo(const NumberCase &row, std::ostream *out)
{
    *out << row.assigned;
}

class LowBatteryTest : public ParloConfigTest, public ::testing::WithParamInterface<NumberCase>
{
};

TEST_P(LowBatteryTest, AcceptsFiveToNinety)
{
    TParloConfig config(dir.path());
    // 40 differs from the default of 30, so the last check can tell a kept setting from one that
    // was reset.
    config.SetLowBatteryIs(40);
    if (GetParam().stored) {
        config.SetLowBatteryIs(GetParam().assigned);
        EXPECT_EQ(config.LowBatteryIs(), *GetParam().stored);
        return;
    }
    try {
        config.SetLowBatteryIs(GetParam().assigned);
        ADD_FAILURE() << "accepted";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("O valor deve estar entre 5 e 90"));
    }
    EXPECT_EQ(config.LowBatteryIs(), 40);
}

// Covers both sides of each limit. The row with -30 shows that a sign is not dropped here as it is
// for zoom: 30 would be accepted.
INSTANTIATE_TEST_SUITE_P(Rows, LowBatteryTest,
                         ::testing::Values(NumberCase{4, std::nullopt}, NumberCase{5, 5},
                                           NumberCase{90, 90}, NumberCase{91, std::nullopt},
                                           NumberCase{-30, std::nullopt}));

class SecondsMonitorTest : public ParloConfigTest, public ::testing::WithParamInterface<NumberCase>
{
};

// 0 and -4 both give 3, while 1 is the smallest value kept as assigned.
TEST_P(SecondsMonitorTest, BelowOneMeansTheDefault)
{
    TParloConfig config(dir.path());
    config.SetSecondsMonitor(GetParam().assigned);
    EXPECT_EQ(config.SecondsMonitor(), *GetParam().stored);
}

// Each row needs a stored value, because the test dereferences it without checking.
INSTANTIATE_TEST_SUITE_P(Rows, SecondsMonitorTest,
                         ::testing::Values(NumberCase{0, 3}, NumberCase{-4, 3}, NumberCase{1, 1},
                                           NumberCase{10, 10}));

} // namespace
