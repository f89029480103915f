#pragma once

#include "common/userdialogs.h"

#include <QMessageBox>

#include <memory>

class QWidget;

// Message boxes, the Yes/No question and the picture-open dialog as real windows. Without a
// screen (the offscreen platform of a headless run) nobody could answer them: the text goes to
// the program's log and the answer is "No" or "cancel". Texts are shown as plain text: they may
// carry words from outside (a server's reason phrase, a file name) that must not become markup.
class WidgetDialogs : public UserDialogs
{
public:
    explicit WidgetDialogs(QWidget *parent = nullptr)
        : m_parent(parent)
    {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void showMessage(const QString &text, Icon icon = Icon::Information,
                     const QString &title = {}) override;
    bool askYesNo(const QString &text) override;
    QString choosePictureFile() override;

    // The box showMessage and askYesNo open.
    static std::unique_ptr<QMessageBox> makeBox(QMessageBox::Icon icon, const QString &caption,
                                                const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QWidget *parent);

private:
    QWidget *m_parent;
};
