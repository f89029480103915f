#pragma once

#include "common/userdialogs.h"

#include <QStringList>

#include <queue>

// Answers dialogs instead of a person and remembers every message shown.
class RecordingDialogs : public UserDialogs
{
public:
    struct Message
    {
        QString text;
        Icon icon;
        QString title;
    };

    void showMessage(const QString &text, Icon icon, const QString &title) override;
    bool askYesNo(const QString &text) override;
    QString choosePictureFile() override;

    // The answer to the next question; questions without a prepared answer get "No".
    void setNextAnswer(bool yes) { m_answers.push(yes); }
    // The file the next picture dialog chooses; without one the dialog is cancelled.
    void setNextFileName(const QString &fileName) { m_fileNames.push(fileName); }

    std::vector<Message> messages;
    QStringList questions;

private:
    std::queue<bool> m_answers;
    std::queue<QString> m_fileNames;
};
