#pragma once

#include <QList>
#include <QWidget>

class ProgrammeFigures;
class QBarCategoryAxis;
class QBarSet;
class QGridLayout;
class QLabel;
class QPushButton;
class QTabBar;
class QValueAxis;

// The programme at a glance, below the attendance log: today's figures, the conversations in
// service and waiting, and a chart of the interactions per hour today or, on the second tab, per
// day over the last thirty days. It only shows what the figures hold.
class FiguresPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FiguresPanel(QWidget *parent = nullptr);

    void refresh(const ProgrammeFigures &figures);

    // The bars the chart draws now, one per hour or per day as the tab chooses.
    QList<qreal> bars() const;

signals:
    void exportRequested();

private:
    static QLabel *addFigure(QGridLayout &grid, const QString &objectName, const QString &caption);
    QWidget *makeChart();
    // Puts the view the tab chooses into the chart.
    void showChart();

    QLabel *m_interactions = nullptr;
    QLabel *m_customers = nullptr;
    QLabel *m_newcomers = nullptr;
    QLabel *m_points = nullptr;
    QLabel *m_staff = nullptr;
    QLabel *m_staffOperations = nullptr;
    QLabel *m_deletions = nullptr;
    QLabel *m_errors = nullptr;
    QLabel *m_served = nullptr;
    QLabel *m_waiting = nullptr;
    QPushButton *m_export = nullptr;
    QTabBar *m_chartChoice = nullptr;
    QLabel *m_range = nullptr;
    QBarSet *m_bars = nullptr;
    QBarCategoryAxis *m_categories = nullptr;
    QValueAxis *m_values = nullptr;
    QStringList m_hours;
    QList<qreal> m_perHour;
    QStringList m_days;
    QList<qreal> m_perDay;
};
