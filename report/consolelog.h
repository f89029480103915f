#pragma once

#include <QString>

// Appends one entry to the console log: the hourly file "ConsoleMessage" + yymmdd_HH + ".log"
// in the runtime configuration's LogConsole folder, ASCII only, created owner-only. Unless the
// configuration asks for message bodies, JSON entries keep their shape, identifiers and the
// lengths of texts, and raw console lines that are not JSON their length only. Files older than
// the configuration's LogDays are removed when a new hour's file is started. Writes nothing
// unless GlobalCEFApp exists with LogConsoleActive and a folder; never throws.
void LogAdd(const QString &PValor, const QString &PCab = {});

// Whether LogAdd writes anything now; an entry that is costly to compose is composed only then.
bool ConsoleLogActive();
