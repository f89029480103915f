#include "dialogue/figurespanel.h"

#include "dialogue/programmefigures.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QValueAxis>

#include <algorithm>

namespace {

const QString kLightGrey = QStringLiteral("color: #d8d8d8;");

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(kLightGrey);
    return label;
}

} // namespace

FiguresPanel::FiguresPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("figuresPanel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 8, 20, 12);

    auto *numbers = new QWidget(this);
    auto *grid = new QGridLayout(numbers);
    grid->setContentsMargins(0, 0, 0, 0);
    QFont titleFont(font());
    titleFont.setPixelSize(16);
    auto *title = captionLabel(QStringLiteral("Hoje"), numbers);
    title->setFont(titleFont);
    grid->addWidget(title, 0, 0, 1, 2);
    m_interactions =
        addFigure(*grid, QStringLiteral("lblInteracoes"), QStringLiteral("Interações"));
    m_customers =
        addFigure(*grid, QStringLiteral("lblClientes"), QStringLiteral("Clientes atendidos"));
    m_newcomers =
        addFigure(*grid, QStringLiteral("lblNovosCadastros"), QStringLiteral("Novos cadastros"));
    m_points = addFigure(*grid, QStringLiteral("lblConsultasPontos"),
                         QStringLiteral("Consultas de pontos"));
    m_staff = addFigure(*grid, QStringLiteral("lblConsultasLojista"),
                        QStringLiteral("Consultas do lojista"));
    m_errors = addFigure(*grid, QStringLiteral("lblErros"), QStringLiteral("Erros"));
    m_served =
        addFigure(*grid, QStringLiteral("lblEmAtendimento"), QStringLiteral("Em atendimento"));
    m_waiting = addFigure(*grid, QStringLiteral("lblNaFila"), QStringLiteral("Na fila"));
    m_export = new QPushButton(QStringLiteral("Exportar"), numbers);
    m_export->setObjectName(QStringLiteral("btnExportar"));
    m_export->setCursor(Qt::PointingHandCursor);
    m_export->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-weight: bold; border: 1px solid rgba(255,255,255,90);"
        " padding: 4px; } QPushButton:hover { background: rgba(255,255,255,30); }"));
    m_export->setToolTip(QStringLiteral("Grava os números de cada dia em um arquivo CSV"));
    grid->addWidget(m_export, grid->rowCount(), 0, 1, 2);
    grid->setRowStretch(grid->rowCount(), 1);
    connect(m_export, &QPushButton::clicked, this, &FiguresPanel::exportRequested);
    layout->addWidget(numbers);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("figuresTabs"));
    tabs->addTab(makeChart(m_hourly, QStringLiteral("chartPorHora")),
                 QStringLiteral("Hoje, por hora"));
    tabs->addTab(makeChart(m_daily, QStringLiteral("chartPorDia")),
                 QStringLiteral("Últimos 30 dias"));
    layout->addWidget(tabs, 1);
}

// One figure on a row of its own: its caption, and its value on the right.
QLabel *FiguresPanel::addFigure(QGridLayout &grid, const QString &objectName,
                                const QString &caption)
{
    QWidget *owner = grid.parentWidget();
    const int row = grid.rowCount();
    grid.addWidget(captionLabel(caption, owner), row, 0);
    auto *value = captionLabel(QStringLiteral("0"), owner);
    value->setObjectName(objectName);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold(value->font());
    bold.setBold(true);
    value->setFont(bold);
    grid.addWidget(value, row, 1);
    return value;
}

QWidget *FiguresPanel::makeChart(Chart &chart, const QString &objectName)
{
    auto *view = new QChartView(this);
    view->setObjectName(objectName);
    view->setRenderHint(QPainter::Antialiasing);
    QChart *drawing = view->chart();
    drawing->setTheme(QChart::ChartThemeDark);
    drawing->legend()->hide();
    drawing->setMargins(QMargins(4, 4, 4, 4));
    drawing->setBackgroundRoundness(0);
    auto *series = new QBarSeries(drawing);
    chart.bars = new QBarSet(QStringLiteral("Interações"), series);
    series->append(chart.bars);
    drawing->addSeries(series);
    chart.categories = new QBarCategoryAxis(drawing);
    chart.values = new QValueAxis(drawing);
    chart.values->setLabelFormat(QStringLiteral("%d"));
    drawing->addAxis(chart.categories, Qt::AlignBottom);
    drawing->addAxis(chart.values, Qt::AlignLeft);
    series->attachAxis(chart.categories);
    series->attachAxis(chart.values);
    return view;
}

void FiguresPanel::fill(Chart &chart, const QStringList &categories, const QList<qreal> &values)
{
    if (chart.categories->categories() != categories) {
        chart.categories->clear();
        chart.categories->append(categories);
    }
    if (chart.bars->count() != values.size()) {
        chart.bars->remove(0, chart.bars->count());
        chart.bars->append(values);
    } else {
        for (qsizetype i = 0; i < values.size(); ++i)
            chart.bars->replace(i, values[i]);
    }
    const qreal highest = values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
    // Whole numbers on the axis: at least four steps, the top a multiple of four.
    const int top = std::max(4, (static_cast<int>(highest) + 3) / 4 * 4);
    chart.values->setRange(0, top);
    chart.values->setTickCount(5);
}

void FiguresPanel::refresh(const ProgrammeFigures &figures)
{
    const FigureCounts today = figures.today();
    m_interactions->setNum(today.value(Measure::Interactions));
    m_customers->setNum(today.value(Measure::Customers));
    m_newcomers->setNum(today.value(Measure::Newcomers));
    m_points->setNum(today.value(Measure::PointsConsulted));
    m_staff->setNum(today.value(Measure::StaffLookups));
    m_errors->setNum(today.value(Measure::Errors));
    const ProgrammeFigures::Occupancy occupancy = figures.occupancy();
    m_served->setText(QStringLiteral("%1 de %2").arg(occupancy.served).arg(occupancy.limit));
    m_waiting->setNum(occupancy.waiting);

    QStringList hours;
    QList<qreal> perHour;
    const std::array<int, 24> interactions = figures.interactionsPerHour();
    for (std::size_t hour = 0; hour < interactions.size(); ++hour) {
        hours.append(QString::number(hour));
        perHour.append(interactions[hour]);
    }
    fill(m_hourly, hours, perHour);

    QStringList days;
    QList<qreal> perDay;
    for (const ProgrammeFigures::DayFigures &day : figures.lastDays(ProgrammeFigures::kChartDays)) {
        days.append(day.day.toString(QStringLiteral("dd/MM")));
        perDay.append(day.counts.value(Measure::Interactions));
    }
    fill(m_daily, days, perDay);
}

QList<qreal> FiguresPanel::hourlyBars() const
{
    QList<qreal> values;
    for (int i = 0; i < m_hourly.bars->count(); ++i)
        values.append(m_hourly.bars->at(i));
    return values;
}

QList<qreal> FiguresPanel::dailyBars() const
{
    QList<qreal> values;
    for (int i = 0; i < m_daily.bars->count(); ++i)
        values.append(m_daily.bars->at(i));
    return values;
}
