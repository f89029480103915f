// A phone number turned into a chat identifier (FormatIn) and the own number into a display
// text (FormatOut), under settings taken from the input's first bytes.

#include "browser/translatorparlo.h"
#include "chat/adjustnumber.h"
#include "common/failure.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool textsLoaded = [] {
        TTranslatorParlo().SetTranslator(TL_Portugues_BR);
        return true;
    }();
    (void)textsLoaded;
    if (size < 3)
        return 0;
    TParloAdjusteNumber numbers;
    numbers.AutoAdjust = (data[0] & 0x80) == 0;
    numbers.AllowOneDigitMore = (data[0] & 0x40) == 0;
    numbers.LengthDDI = data[0] & 0x07;
    numbers.LengthDDD = (data[1] >> 4) & 0x07;
    numbers.LengthPhone = data[1] & 0x0F;
    numbers.DDIDefault = data[2];
    const QString number = FuzzInput::text(data + 3, size - 3);

    try {
        const QString identifier = numbers.FormatIn(number);
        if (identifier.isEmpty())
            std::abort();
    } catch (const Failure &) {
        // A number with too few digits is refused; that is an answer, not a fault.
    }
    (void)numbers.FormatOut(number);
    return 0;
}
