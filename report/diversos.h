#pragma once

#include <QString>

// Waits the given number of milliseconds on the calling thread while its pending events keep
// being processed (every 11th millisecond). Whatever those events run may re-enter the caller.
void SleepNoFreeze(int PTimeOut);

// True when the version PversaoInterna is not lower than PVersaoExterna. Each dotted (or
// comma-separated) part counts as its first three digits padded with zeros, so "3.10" is
// "100" after "3" and is newer than "3.9"; unreadable versions count as zero.
bool VerificaCompatibilidadeVersao(const QString &PVersaoExterna, const QString &PversaoInterna);

// The data-URI prefix for a file's Base64 content, chosen by its extension.
QString StrExtFile_Base64Type(const QString &fileName);

// A JSON object laid out with an indentation of four; throws Failure for anything else.
QString PrettyJSON(const QString &JsonString);

// The JSON text with every escaped lone surrogate ("\ud800" without its other half) written as
// the replacement character "\ufffd". The browser escapes broken UTF-16 that way, and a JSON
// reader refuses it: one such text would otherwise cost the whole report it stands in.
QString ReplaceLoneSurrogateEscapes(const QString &JsonString);

// The decimal digits of a text, in order.
QString TrazApenasNumeros(const QString &text);
