// The report name a page writes, read into a report kind.

#include "report/constants.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = FuzzInput::text(data, size);
    const TTypeHeader kind = StrToTypeHeader(name);
    if (kind < Th_None || kind >= kTypeHeaderCount)
        std::abort();
    // A kind is only found for a name that is part of its own.
    if (kind != Th_None && !TypeHeaderName(kind).toLower().contains(name.trimmed().toLower()))
        std::abort();
    return 0;
}
