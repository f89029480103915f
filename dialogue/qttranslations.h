#pragma once

#include <QString>

// The program speaks Portuguese to the shop: Qt's own texts (the Yes and No of a question, the
// buttons and menus of file choosers and text fields) come from Qt's Brazilian Portuguese
// translations, which the qt6-translations-l10n package installs. A text for people when they
// could not be loaded (Qt's texts then stay in English), empty otherwise.
QString InstallQtPortugueseTranslations();
