#pragma once

#include "browser/consolewindow.h"

#include <QWidget>

class QLabel;

// The browser console's window: the chat service's page fills it; a white strip along the
// bottom shows the component's caption, the version and two small pictures. Closing or
// minimising it is decided by the console, which mostly only hides it.
class ConsoleWidget : public QWidget, public ConsoleWindow
{
    Q_OBJECT

public:
    ConsoleWidget();

    // Where the browser goes.
    QWidget *browserArea() const { return m_browserArea; }

    void applyStartLayout() override;
    void applyNormalLayout() override;
    void showWindow() override;
    void hideWindow() override;
    bool isShowing() const override;
    void setCaptionTexts(const QString &caption, const QString &version) override;
    void setVersionHint(const QString &hint) override;
    void openExternally(const QUrl &url) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_browserArea;
    QLabel *m_caption;
    QLabel *m_version;
};
