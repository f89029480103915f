/*
 * Shows the day's figures as captioned numbers beside a single bar chart, and fills both from a
 * ProgrammeFigures whenever refresh is called. The constructor creates the labels and chart
 * objects that the other methods use without checking. refresh keeps the chart's data in two pairs
 * of lists, one by hour and one by day, and showChart draws the pair the selected tab asks for.
 * Changing tabs therefore redraws from the stored lists and reads no figures again.
 */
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
#include <QTabBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

const QString kLightGrey = QStringLiteral("color: #d8d8d8;");

// Serves captions and values alike. The parent owns the label, and the style sheet sets only the
// colour, so a font set afterwards still applies.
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
    // An empty QGridLayout already counts one row, so the title fills row 0 and the first
    // addFigure, which asks for rowCount, lands on row 1. The order of the calls below is the
    // order on screen.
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
    m_staffOperations = addFigure(*grid, QStringLiteral("lblLancamentosLojista"),
                                  QStringLiteral("Lançamentos do lojista"));
    m_deletions = addFigure(*grid, QStringLiteral("lblPedidosApagarDados"),
                            QStringLiteral("Pedidos para apagar dados"));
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
    // The button has just taken the last row, so rowCount now names an empty one after it. Its
    // stretch takes the spare height and keeps the figures together at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    connect(m_export, &QPushButton::clicked, this, &FiguresPanel::exportRequested);
    layout->addWidget(numbers);

    layout->addWidget(makeChart(), 1);
}

// One figure on a row of its own: its caption, and its value on the right.
QLabel *FiguresPanel::addFigure(QGridLayout &grid, const QString &objectName,
                                const QString &caption)
{
    QWidget *owner = grid.parentWidget();
    // Read once, before anything is added: the caption makes the grid a row longer, and asking
    // again would put the value one row below its caption.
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

// One chart under two tabs: a chart laid out while hidden keeps its category labels cut short.
QWidget *FiguresPanel::makeChart()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_chartChoice = new QTabBar(box);
    m_chartChoice->setObjectName(QStringLiteral("chartChoice"));
    m_chartChoice->addTab(QStringLiteral("Hoje, por hora"));
    m_chartChoice->addTab(QStringLiteral("Últimos 30 dias"));
    // Connected only after both tabs are in: the first tab added to an empty bar becomes current
    // and emits currentChanged, and showChart would then use the label, axes and bars before they
    // exist.
    connect(m_chartChoice, &QTabBar::currentChanged, this, &FiguresPanel::showChart);
    m_range = captionLabel(QString(), box);
    m_range->setObjectName(QStringLiteral("lblIntervalo"));
    auto *tabRow = new QHBoxLayout();
    tabRow->addWidget(m_chartChoice);
    tabRow->addSpacing(12);
    tabRow->addWidget(m_range, 1);
    column->addLayout(tabRow);

    auto *view = new QChartView(box);
    view->setObjectName(QStringLiteral("chart"));
    view->setRenderHint(QPainter::Antialiasing);
    QChart *chart = view->chart();
    chart->setTheme(QChart::ChartThemeDark);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    auto *series = new QBarSeries(chart);
    m_bars = new QBarSet(QStringLiteral("Interações"), series);
    series->append(m_bars);
    chart->addSeries(series);
    m_categories = new QBarCategoryAxis(chart);
    m_values = new QValueAxis(chart);
    m_values->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(m_categories, Qt::AlignBottom);
    chart->addAxis(m_values, Qt::AlignLeft);
    // An axis can be attached only once it and the series belong to the same chart, so addSeries
    // and addAxis come first.
    series->attachAxis(m_categories);
    series->attachAxis(m_values);
    column->addWidget(view, 1);
    return box;
}

// Runs on a change of tab and at the end of refresh. Before the first refresh the lists are empty,
// and it then draws no bars on an axis from 0 to 4.
void FiguresPanel::showChart()
{
    const bool perDay = m_chartChoice->currentIndex() == 1;
    const QStringList &categories = perDay ? m_days : m_hours;
    const QList<qreal> &values = perDay ? m_perDay : m_perHour;
    // Thirty dates do not fit under the bars: the first and the last one name the range.
    m_categories->setLabelsVisible(!perDay);
    m_range->setText(
        perDay && !m_days.isEmpty()
            ? QStringLiteral("%1 a %2, um dia por barra").arg(m_days.first(), m_days.last())
            : QString());
    // The labels are rebuilt only when they differ, so a refresh that brings the same hours or
    // days leaves the axis alone.
    if (m_categories->categories() != categories) {
        m_categories->clear();
        m_categories->append(categories);
    }
    // A different number of values, as when the 24 hours replace an empty chart, needs the set
    // emptied and filled again. With an equal number the bars stay and only their heights change.
    if (m_bars->count() != values.size()) {
        m_bars->remove(0, m_bars->count());
        m_bars->append(values);
    } else {
        for (qsizetype i = 0; i < values.size(); ++i)
            m_bars->replace(i, values[i]);
    }
    // On an empty list max_element returns end, which must not be dereferenced, hence the 0.
    const qreal highest = values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
    // Whole numbers on the axis: four steps, the top a multiple of four.
    const int top = std::max(4, (static_cast<int>(highest) + 3) / 4 * 4);
    // A highest bar of 9 gives (9 + 3) / 4 * 4 = 12, and the five ticks below fall on 0, 3, 6, 9
    // and 12. With no interactions the top stays at 4, so the range never collapses and the steps
    // remain whole.
    m_values->setRange(0, top);
    m_values->setTickCount(5);
}

void FiguresPanel::refresh(const ProgrammeFigures &figures)
{
    // One copy serves all the day's labels, so they agree with each other even if counting goes
    // on.
    const FigureCounts today = figures.today();
    m_interactions->setNum(today.value(Measure::Interactions));
    m_customers->setNum(today.value(Measure::Customers));
    m_newcomers->setNum(today.value(Measure::Newcomers));
    m_points->setNum(today.value(Measure::PointsConsulted));
    m_staff->setNum(today.value(Measure::StaffLookups));
    m_staffOperations->setNum(today.value(Measure::StaffOperations));
    m_deletions->setNum(today.value(Measure::DataDeletions));
    m_errors->setNum(today.value(Measure::Errors));
    const ProgrammeFigures::Occupancy occupancy = figures.occupancy();
    m_served->setText(QStringLiteral("%1 de %2").arg(occupancy.served).arg(occupancy.limit));
    m_waiting->setNum(occupancy.waiting);

    // Both pairs are rebuilt whichever tab is open, so the other one is current when it is chosen.
    // A label and its value are appended together, which keeps the two lists of a pair equally
    // long.
    m_hours.clear();
    m_perHour.clear();
    const std::array<int, 24> interactions = figures.interactionsPerHour();
    for (std::size_t hour = 0; hour < interactions.size(); ++hour) {
        m_hours.append(QString::number(hour));
        m_perHour.append(interactions[hour]);
    }
    m_days.clear();
    m_perDay.clear();
    for (const ProgrammeFigures::DayFigures &day : figures.lastDays(ProgrammeFigures::kChartDays)) {
        // showChart takes the first and last entries as the ends of the range, so the order in
        // which lastDays gives the days is the order shown.
        m_days.append(day.day.toString(QStringLiteral("dd/MM")));
        m_perDay.append(day.counts.value(Measure::Interactions));
    }
    showChart();
}

// Reads the heights from the bar set rather than the stored lists, so the answer is what the chart
// holds for the selected tab.
QList<qreal> FiguresPanel::bars() const
{
    QList<qreal> values;
    for (int i = 0; i < m_bars->count(); ++i)
        values.append(m_bars->at(i));
    return values;
}
