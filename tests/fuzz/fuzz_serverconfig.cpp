// The ERP's server configuration file as the data module reads it: its lines, each value
// unscrambled with the key (the input's first byte), and the port.

#include "common/ansicodepage.h"
#include "common/failure.h"
#include "erp/funcoes.h"
#include "erp/serverconfigfile.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quint8 key = data[0];
    const QByteArray file = FuzzInput::bytes(data + 1, size - 1);
    const QStringList lines = ServerConfigFile::lines(file);
    const QString name = QStringLiteral("LOJA.CFG");
    for (const ServerConfigFile::Line line :
         {ServerConfigFile::DatabaseLine, ServerConfigFile::HostLine, ServerConfigFile::UserLine,
          ServerConfigFile::PasswordLine}) {
        try {
            (void)ServerConfigFile::value(lines, line, key, name);
        } catch (const Failure &) {
            // A missing line is reported by the data module at start-up.
        }
    }
    try {
        (void)ServerConfigFile::port(lines, key, name);
    } catch (const Failure &) {
        // So is a port that is not a number.
    }

    // Unscrambling what was scrambled gives the text back (up to the 255 characters kept).
    const QString text = AnsiCodePage::toUnicode(file);
    if (Desencripta(Desencripta(text, key), key) != text.left(255))
        std::abort();
    return 0;
}
