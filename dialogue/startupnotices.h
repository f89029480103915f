#pragma once

#include "common/userdialogs.h"

#include <QList>

#include <functional>
#include <utility>

// What the program finds at start (a server that does not answer, a damaged file, a refused
// setting) needs no decision: a box would hold the service until someone pressed OK, with
// customers waiting. These dialogs hand such messages to the window (its log, status line and
// tray) and keep those that come before the window exists until it does; questions and file
// choices still go to the person.
class StartupNotices : public UserDialogs
{
public:
    using Sink = std::function<void(const QString &text, Icon icon)>;

    explicit StartupNotices(UserDialogs &person)
        : m_person(person)
    {}

    // Delivers the messages kept so far, in order, and every later one at once.
    void setSink(Sink sink);

    void showMessage(const QString &text, Icon icon = Icon::Information,
                     const QString &title = {}) override;
    bool askYesNo(const QString &text) override { return m_person.askYesNo(text); }
    QString choosePictureFile() override { return m_person.choosePictureFile(); }

private:
    UserDialogs &m_person;
    Sink m_sink;
    QList<std::pair<QString, Icon>> m_kept;
};
