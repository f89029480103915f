// ConfTParlo.ini as the browser runtime's configuration reads it at start and writes back the
// values in effect.

#include "browser/cefconfig.h"
#include "common/failure.h"
#include "tests/fuzz/fuzzinput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Folder settings are created when missing. The input's folders are kept inside the run's own
// working folder: no absolute path, no way up.
QByteArray keptInside(QByteArray settings)
{
    settings.replace("..", "__");
    for (qsizetype at = settings.indexOf('='); at >= 0; at = settings.indexOf('=', at + 1)) {
        qsizetype value = at + 1;
        // Blanks are trimmed from a value, Unicode ones too: skip every byte outside ASCII.
        while (value < settings.size() && (QChar::isSpace(static_cast<uchar>(settings.at(value))) ||
                                           static_cast<uchar>(settings.at(value)) >= 0x80))
            ++value;
        if (value < settings.size() && settings.at(value) == '/')
            settings[value] = '_';
    }
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::ensureApplication();
    static QTemporaryDir workingFolder;
    static const bool inside = QDir::setCurrent(workingFolder.path());
    if (!inside)
        return 0;
    QTemporaryDir folder;
    {
        QFile file(QDir(folder.path()).filePath(NomeArquivoIni));
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(keptInside(FuzzInput::bytes(data, size)));
    }
    TCEFConfig config(folder.path());
    try {
        config.StartMainProcess({QStringLiteral("pontuaro")});
    } catch (const Failure &) {
        // A folder setting that does not exist stops the start; that is an answer.
        return 0;
    }
    (void)config.PathJsOverdue();
    config.UpdateDateIniFile();
    return 0;
}
