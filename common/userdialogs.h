#pragma once

#include <QString>

// Everything that asks the person at the machine something or tells them something in a modal
// window goes through this interface, so that tests can answer instead of a person.
class UserDialogs
{
public:
    enum class Icon { Information, Warning, Error };

    virtual ~UserDialogs() = default;

    // A message box with an OK button. An empty title means the application's name.
    virtual void showMessage(const QString &text, Icon icon = Icon::Information,
                             const QString &title = {}) = 0;
    // A Yes/No question; true only for Yes.
    virtual bool askYesNo(const QString &text) = 0;
    // The picture-open dialog; the chosen file, or an empty text when the user cancelled.
    virtual QString choosePictureFile() = 0;
};
