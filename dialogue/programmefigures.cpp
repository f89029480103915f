/*
 * Counts events per day and hour in memory and writes each count through to the store, so the
 * queries answer from memory alone. A counted event goes to the map first, then to the store, and
 * the listener is told last, when the new figures can already be read. Once the store throws it is
 * dropped for the rest of the object's life and counting goes on in memory. Distinct customers are
 * tracked for one day at a time, by keyed digest.
 */
#include "dialogue/programmefigures.h"

#include "dialogue/attendancelog.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace {

// The file keeps no telephone numbers in clear: a customer is known by a digest of her chat,
// keyed with a secret, since a chat's few digits are found again by hashing every number.
QByteArray customerKey(const QByteArray &secret, const QString &partner)
{
    // Keeps 32 hex digits, which are 128 of the digest's 256 bits. The same partner gives the same
    // key only under the same secret, so the secret is stored along with the keys.
    return QMessageAuthenticationCode::hash(partner.toUtf8(), secret, QCryptographicHash::Sha256)
        .toHex()
        .left(32);
}

} // namespace

ProgrammeFigures::ProgrammeFigures(const QString &filePath, AttendanceLog &log, Clock clock)
    : m_log(log)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    // Opening reads the clock and may write to the log, so it runs after both members are set.
    open(filePath);
}

ProgrammeFigures::~ProgrammeFigures() = default;

void ProgrammeFigures::open(const QString &filePath)
{
    const QDate today = m_clock().date();
    try {
        m_store = std::make_unique<FiguresStore>(filePath);
        m_days = m_store->load();
        // Keys of earlier days go before today's are loaded. Having today's back means a customer
        // already counted is not counted again after a restart.
        m_store->forgetCustomersBefore(today);
        m_customers = m_store->customers(today);
        m_customersDay = today;
        m_secret = m_store->secret();
    } catch (const Failure &error) {
        // The failure can come after the days were loaded, so they are emptied too and memory
        // starts from nothing. A new secret lets customer keys be made without the file.
        m_store.reset();
        m_days.clear();
        m_secret = FiguresStore::newSecret();
        m_log.Add(QStringLiteral("AVISO: os números do programa ficam só na memória e se perdem ao "
                                 "fechar o programa: ") +
                  error.text());
    }
}

void ProgrammeFigures::storeFailed(const Failure &error)
{
    // With the pointer null, later events return before reaching the file, which is why the
    // warning is logged once and not at every event.
    m_store.reset();
    m_log.Add(QStringLiteral("AVISO: os números do programa deixaram de ser gravados e ficam só na "
                             "memória: ") +
              error.text());
}

void ProgrammeFigures::changed()
{
    if (m_onChanged)
        m_onChanged();
}

void ProgrammeFigures::count(Measure measure)
{
    // Day and hour come from one reading of the clock, so an event at midnight cannot get the old
    // date with the new hour. An event at 14:05 goes into slot 14.
    const QDateTime now = m_clock();
    const int hour = now.time().hour();
    m_days[now.date()][static_cast<std::size_t>(hour)].add(measure);
    if (!m_store)
        return;
    try {
        m_store->add(now.date(), hour, measure);
    } catch (const Failure &error) {
        storeFailed(error);
    }
}

void ProgrammeFigures::forgetCustomersOfOtherDays(QDate day)
{
    if (m_customersDay == day)
        return;
    // Memory is reset before the store is looked at, so a new day also starts with no known
    // customers when there is no file.
    m_customersDay = day;
    m_customers.clear();
    if (!m_store)
        return;
    try {
        m_store->forgetCustomersBefore(day);
    } catch (const Failure &error) {
        storeFailed(error);
    }
}

void ProgrammeFigures::countCustomer(const QString &partner)
{
    const QDate day = m_clock().date();
    // Must come before the lookup below, or a customer served yesterday would be missing from
    // today's count.
    forgetCustomersOfOtherDays(day);
    const QByteArray key = customerKey(m_secret, partner);
    // Three messages from one partner in a day add 3 interactions but 1 customer.
    if (m_customers.contains(key))
        return;
    m_customers.insert(key);
    count(Measure::Customers);
    // Tested again because the count just above may have failed and dropped the store.
    if (!m_store)
        return;
    try {
        m_store->addCustomer(day, key);
    } catch (const Failure &error) {
        storeFailed(error);
    }
}

void ProgrammeFigures::interaction(const QString &partner)
{
    count(Measure::Interactions);
    countCustomer(partner);
    changed();
}

void ProgrammeFigures::newcomerRegistered()
{
    count(Measure::Newcomers);
    changed();
}

void ProgrammeFigures::pointsConsulted()
{
    count(Measure::PointsConsulted);
    changed();
}

void ProgrammeFigures::staffLookup()
{
    count(Measure::StaffLookups);
    changed();
}

void ProgrammeFigures::staffOperation()
{
    count(Measure::StaffOperations);
    changed();
}

void ProgrammeFigures::dataDeletionRequested()
{
    count(Measure::DataDeletions);
    changed();
}

void ProgrammeFigures::failure()
{
    count(Measure::Errors);
    changed();
}

void ProgrammeFigures::occupancy(int served, int limit, int waiting)
{
    // A snapshot that replaces the last one; it is neither added to the counts nor stored.
    m_occupancy = Occupancy{served, limit, waiting};
    changed();
}

FigureCounts ProgrammeFigures::dayTotal(QDate day) const
{
    FigureCounts total;
    const auto found = m_days.find(day);
    if (found == m_days.end())
        return total;
    for (const FigureCounts &hour : found->second)
        total += hour;
    return total;
}

FigureCounts ProgrammeFigures::today() const
{
    return dayTotal(m_clock().date());
}

std::array<int, 24> ProgrammeFigures::interactionsPerHour() const
{
    std::array<int, 24> perHour{};
    const auto found = m_days.find(m_clock().date());
    if (found == m_days.end())
        return perHour;
    for (std::size_t hour = 0; hour < perHour.size(); ++hour)
        perHour[hour] = found->second[hour].value(Measure::Interactions);
    return perHour;
}

QList<ProgrammeFigures::DayFigures> ProgrammeFigures::lastDays(int days) const
{
    const QDate today = m_clock().date();
    QList<DayFigures> list;
    // With days = 3, back runs 2, 1, 0 and the list ends with today; zero or less gives an empty
    // list.
    for (int back = days - 1; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        list.append(DayFigures{day, dayTotal(day)});
    }
    return list;
}

QByteArray ProgrammeFigures::dailyCsv() const
{
    QStringList header{QStringLiteral("data")};
    for (Measure measure : FigureCounts::kMeasures)
        header.append(FigureCounts::columnName(measure));
    QByteArray csv = header.join(QLatin1Char(';')).toUtf8() + '\n';
    // The map is ordered by date, which puts the oldest day first. Header and rows walk the same
    // kMeasures, so the columns match.
    for (const auto &[day, hours] : m_days) {
        const FigureCounts total = dayTotal(day);
        QStringList fields{day.toString(Qt::ISODate)};
        for (Measure measure : FigureCounts::kMeasures)
            fields.append(QString::number(total.value(measure)));
        csv += fields.join(QLatin1Char(';')).toUtf8() + '\n';
    }
    return csv;
}
