/*
 * Replies to dialogs from queues the test fills beforehand, oldest entry first, and records
 * messages and questions; an empty queue gives "No" or an empty file name instead of waiting.
 */
#include "tests/support/recordingdialogs.h"

void RecordingDialogs::showMessage(const QString &text, Icon icon, const QString &title)
{
    messages.push_back({text, icon, title});
}

bool RecordingDialogs::askYesNo(const QString &text)
{
    questions.append(text);
    if (m_answers.empty())
        return false;
    const bool answer = m_answers.front();
    m_answers.pop();
    return answer;
}

QString RecordingDialogs::choosePictureFile()
{
    if (m_fileNames.empty())
        return {};
    QString fileName = m_fileNames.front();
    m_fileNames.pop();
    return fileName;
}
