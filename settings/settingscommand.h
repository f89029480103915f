#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// The settings from the command line, without a window: "--set Group/Key=value" (repeatable)
// saves through the settings store, with its checks; "--show-settings" lists every setting as
// "Group/Key=value", passwords and the pass phrase as "***" (or "(vazio)" when empty).
namespace SettingsCommand {

// Exit status of a refused change.
inline constexpr int kRefused = 2;

// Applies the assignments together: all are saved, or none when one is refused. Prints each
// change to `out` and answers 0, or prints the refusal to `err` and answers kRefused. A secret
// never comes on the command line, where every user of the computer sees it in the process
// list: "ERP/Senha=-" reads it from the next line of `in`.
int set(const QString &folder, const QStringList &assignments, QTextStream &in, QTextStream &out,
        QTextStream &err);

// Prints every setting to `out`, and what could not be read to `err`; answers 0.
int show(const QString &folder, QTextStream &out, QTextStream &err);

} // namespace SettingsCommand
