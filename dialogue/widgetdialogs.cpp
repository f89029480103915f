#include "dialogue/widgetdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>

void WidgetDialogs::showMessage(const QString &text, Icon icon, const QString &title)
{
    const QString caption = title.isEmpty() ? QApplication::applicationName() : title;
    switch (icon) {
    case Icon::Information:
        QMessageBox::information(m_parent, caption, text);
        break;
    case Icon::Warning:
        QMessageBox::warning(m_parent, caption, text);
        break;
    case Icon::Error:
        QMessageBox::critical(m_parent, caption, text);
        break;
    }
}

bool WidgetDialogs::askYesNo(const QString &text)
{
    return QMessageBox::question(m_parent, QApplication::applicationName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString WidgetDialogs::choosePictureFile()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    const QString filter =
        QObject::tr("Imagens (%1);;Todos os arquivos (*)").arg(patterns.join(QLatin1Char(' ')));
    return QFileDialog::getOpenFileName(m_parent, QString(), QString(), filter);
}
