// Pontuaro.ini as the program reads it at start: a pass phrase it generates and stores is the
// one read at the next start.

#include "erp/installationsettings.h"
#include "tests/fuzz/fuzzinput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    {
        QFile file(QDir(folder.path()).filePath(QLatin1String(InstallationSettings::kFileName)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(FuzzInput::bytes(data, size));
    }
    QStringList problems;
    const InstallationSettings first = InstallationSettings::load(folder.path(), &problems);
    if (first.Simultaneos < 0 || first.TempoInatividade < 0 || first.SegundosMonitor < 1)
        std::abort();
    if (!problems.isEmpty())
        return 0;
    const InstallationSettings second = InstallationSettings::load(folder.path());
    if (second.SenhaADM != first.SenhaADM || second.Simultaneos != first.Simultaneos ||
        second.cfgScrambleKey != first.cfgScrambleKey)
        std::abort();
    return 0;
}
