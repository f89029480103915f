#include "dialogue/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QString InstallQtPortugueseTranslations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qt_pt_BR gathers qtbase and the modules' catalogues where Qt ships that file; qtbase
    // alone is what the window needs.
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    if (translator->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator))
        return {};
    delete translator;
    return QStringLiteral("As traduções do Qt para o português (qtbase_pt_BR.qm) não foram "
                          "encontradas em %1: os botões do Qt aparecem em inglês. Instale o "
                          "pacote qt6-translations-l10n.")
        .arg(folder);
}
