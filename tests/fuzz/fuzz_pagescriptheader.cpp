// The page script's header: its column line and value line read by ReadCSV, and any text read
// by the ";"-separated reader behind it.

#include "browser/cefconfig.h"
#include "browser/csvimport.h"
#include "browser/parlojs.h"
#include "common/failure.h"
#include "tests/fuzz/fuzzinput.h"
#include "tests/support/recordingdialogs.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

// A page script manager needs a started runtime configuration; this one has no script beside
// it and nothing to download.
struct Harness
{
    Harness()
    {
        FuzzInput::ensureApplication();
        config = std::make_unique<TCEFConfig>(folder.path());
        config->StartMainProcess({});
        GlobalCEFApp = config.get();
        parloJS = std::make_unique<TParloJS>(dialogs);
    }

    QTemporaryDir folder;
    std::unique_ptr<TCEFConfig> config;
    RecordingDialogs dialogs;
    std::unique_ptr<TParloJS> parloJS;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    const QString text = FuzzInput::text(data, size);

    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    if (harness.parloJS->ReadCSV(text.left(lineBreak),
                                 lineBreak < 0 ? QString() : text.mid(lineBreak + 1))) {
        const TParloJSDefine &define = harness.parloJS->ParloJSDefine();
        for (const QString *value :
             {&define.FVersion_JS, &define.FVersion_TParloMin, &define.FVersion_CEF4Min})
            if (value->size() > TCSVImport::kColumnSize)
                std::abort();
    }

    TCSVImport csv;
    if (csv.ImportarCSV_viaTexto(text)) {
        for (qsizetype record = 0; record < csv.RecordCount(); ++record) {
            for (const QString &column : csv.Campos()) {
                try {
                    (void)csv.FieldByName(record, column);
                } catch (const Failure &) {
                    // A column without a name cannot be asked for.
                }
            }
        }
    }
    return 0;
}
