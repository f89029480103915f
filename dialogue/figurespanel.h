#pragma once

#include <QList>
#include <QWidget>

class ProgrammeFigures;
class QBarCategoryAxis;
class QBarSet;
class QGridLayout;
class QLabel;
class QPushButton;
class QValueAxis;

// The programme at a glance, below the attendance log: today's figures, the conversations in
// service and waiting, and a chart of the interactions per hour today and per day over the last
// thirty days. It only shows what the figures hold.
class FiguresPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FiguresPanel(QWidget *parent = nullptr);

    void refresh(const ProgrammeFigures &figures);

    // The bars of the charts, as drawn.
    QList<qreal> hourlyBars() const;
    QList<qreal> dailyBars() const;

signals:
    void exportRequested();

private:
    struct Chart
    {
        QBarSet *bars = nullptr;
        QBarCategoryAxis *categories = nullptr;
        QValueAxis *values = nullptr;
    };

    static QLabel *addFigure(QGridLayout &grid, const QString &objectName, const QString &caption);
    QWidget *makeChart(Chart &chart, const QString &objectName);
    static void fill(Chart &chart, const QStringList &categories, const QList<qreal> &values);

    QLabel *m_interactions = nullptr;
    QLabel *m_customers = nullptr;
    QLabel *m_newcomers = nullptr;
    QLabel *m_points = nullptr;
    QLabel *m_staff = nullptr;
    QLabel *m_errors = nullptr;
    QLabel *m_served = nullptr;
    QLabel *m_waiting = nullptr;
    QPushButton *m_export = nullptr;
    Chart m_hourly;
    Chart m_daily;
};
