#pragma once

#include <QString>

// Where the dialogue records every interaction for the shop's staff: the main window's log,
// and a file beside it.
class AttendanceLog
{
public:
    virtual ~AttendanceLog() = default;

    // Appends one entry; an entry may hold a line break.
    virtual void Add(const QString &entry) = 0;

    // A value from a chat as one field of an entry: line breaks and other control characters
    // become visible escapes ("\n", "\u2028"), and so does the backslash, so that no name or
    // text can start a line of its own or pass for an escape.
    static QString campo(const QString &text);
};
