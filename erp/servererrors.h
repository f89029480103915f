#pragma once

#include <QString>

#include <optional>

// The server's errors that repeat at every attempt until the shop changes something: a rule of
// the ERP's (a trigger that signals, a CHECK, a foreign key), its schema (a column without a
// default, a unique index, a column missing or too narrow), the login's rights, the binary log
// or a server that only reads. Every other error passes by itself (a lost connection, a lock
// wait, a deadlock, a cluster node out of step) and the work is tried again.
namespace ServerErrors {

struct Refusal
{
    // What refused, in the shop's words.
    QString cause;
    // What the shop must change so that it goes through.
    QString remedy;
};

// The refusal an error code stands for; nothing for the errors that pass.
std::optional<Refusal> permanentRefusal(const QString &code);

} // namespace ServerErrors
