// The lower folders never include the folders above them, so they read bottom-up without a
// cycle: common/ <- report/ <- browser/ <- chat/.

#include "tests/support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The project folder an include names ("chat" for "chat/parlo.h"); empty for an angle-bracket
// include or one without a folder.
QString includedFolder(const QString &line)
{
    // Blanks are allowed before and after the "#". The capture ends at the first slash, so
    // "a/b/c.h" gives "a", and a quoted name without a slash does not match at all.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"/]+)/)"));
    const auto match = include.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Each include of a project folder outside `allowed` in the sources of `folder`, as
// "file:line: text".
QStringList upwardIncludes(const QDir &root, const QString &folder, const QStringList &allowed)
{
    QStringList found;
    QDirIterator files(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QStringList lines = QString::fromUtf8(readWholeFile(path)).split(QLatin1Char('\n'));
        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QString named = includedFolder(lines[index]);
            // A name counts only if such a folder exists under the root, so quoted includes of
            // outside libraries pass.
            if (!named.isEmpty() && root.exists(named) && !allowed.contains(named))
                found << QStringLiteral("%1:%2: %3")
                             .arg(root.relativeFilePath(path))
                             .arg(index + 1)
                             .arg(lines[index].trimmed());
        }
    }
    return found;
}

// One row of the layer table: a folder and the project folders its sources may include, itself
// among them.
struct Layer
{
    const char *folder;
    QStringList allowed;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of Layer. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const Layer &layer, std::ostream *out)
{
    *out << layer.folder;
}

class LayerTest : public ::testing::TestWithParam<Layer>
{
};

TEST_P(LayerTest, IncludesOnlyItselfAndTheLayersBelow)
{
    const QDir root(sourceFilePath(QString()));
    const Layer &layer = GetParam();
    // A renamed or missing folder would give no files and so no findings, and the test would pass
    // without checking anything.
    ASSERT_TRUE(root.exists(QString::fromLatin1(layer.folder)));
    // Comparing with an empty list, not just asking for emptiness, prints the offending lines on
    // failure.
    EXPECT_EQ(upwardIncludes(root, QString::fromLatin1(layer.folder), layer.allowed),
              QStringList());
}

// The last argument names each test after its folder; GoogleTest accepts only letters, digits and
// underscores there. chat/ has no row because no layer lies above it.
INSTANTIATE_TEST_SUITE_P(
    Folders, LayerTest,
    ::testing::Values(Layer{"common", {QStringLiteral("common")}},
                      Layer{"report", {QStringLiteral("common"), QStringLiteral("report")}},
                      Layer{"browser",
                            {QStringLiteral("common"), QStringLiteral("report"),
                             QStringLiteral("browser")}}),
    [](const auto &info) { return std::string(info.param.folder); });

// Tests the check itself on a made-up tree, since the layer tests would also pass if
// upwardIncludes() found nothing at all.
TEST(LayerCheckTest, NamesAnUpwardIncludeAndPassesTheRest)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // The folders must exist even when they stay empty: an include of a missing folder is ignored,
    // as "tests/elsewhere.h" is below.
    for (const char *folder : {"common", "report", "browser", "chat"})
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
    writeWholeFile(root.filePath(QStringLiteral("report/records.cpp")),
                   "#include \"report/records.h\"\n"
                   "#include \"common/failure.h\"\n"
                   "#include <QString>\n"
                   "#include \"moc_records.cpp\"\n"
                   "#include \"tests/elsewhere.h\"\n"
                   "  #  include \"chat/parlo.h\"\n");
    writeWholeFile(root.filePath(QStringLiteral("report/records.h")),
                   "#include \"browser/cefconfig.h\"\n");

    QStringList found = upwardIncludes(root, QStringLiteral("report"),
                                       {QStringLiteral("common"), QStringLiteral("report")});
    // QDirIterator promises no order of files, so the list is sorted before it is compared.
    found.sort();

    // Lines count from 1, and only the blanks at the ends are trimmed: those after the "#" stay.
    EXPECT_EQ(found, (QStringList{
                         QStringLiteral("report/records.cpp:6: #  include \"chat/parlo.h\""),
                         QStringLiteral("report/records.h:1: #include \"browser/cefconfig.h\"")}));
}

} // namespace
