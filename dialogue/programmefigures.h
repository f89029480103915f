#pragma once

#include "bot/programmeevents.h"
#include "dialogue/figurecounts.h"
#include "dialogue/figuresstore.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>

class AttendanceLog;

// What the shop owner sees of the programme at a glance: today's figures, interactions per hour
// and per day, and the conversations in service and waiting. The figures are counted as the
// events happen and written through to the figures file, so they survive a restart and an ERP
// outage; without a usable file they are kept in memory and the attendance log says so.
class ProgrammeFigures : public ProgrammeEvents
{
public:
    using Clock = std::function<QDateTime()>;
    using Hours = FiguresStore::Hours;

    struct DayFigures
    {
        QDate day;
        FigureCounts counts;
    };

    struct Occupancy
    {
        int served = 0;
        int limit = 0;
        int waiting = 0;
    };

    static constexpr int kChartDays = 30;

    // The file beside the program.
    static QString fileName() { return QStringLiteral("Pontuaro-figuras.db"); }

    ProgrammeFigures(const QString &filePath, AttendanceLog &log, Clock clock = {});
    ~ProgrammeFigures() override;

    // Whether the figures are being written to the file.
    bool stored() const { return m_store != nullptr; }

    FigureCounts today() const;
    // Today's interactions, hour by hour.
    std::array<int, 24> interactionsPerHour() const;
    // The last `days` days up to today, oldest first, days without events included.
    QList<DayFigures> lastDays(int days) const;
    // Every day with figures, oldest first: a header line, then one line per day, fields
    // separated by ';' (what spreadsheets in Brazil expect), dates as yyyy-MM-dd.
    QByteArray dailyCsv() const;
    Occupancy occupancy() const { return m_occupancy; }

    // Called after every change of the figures.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    void interaction(const QString &partner) override;
    void newcomerRegistered() override;
    void pointsConsulted() override;
    void staffLookup() override;
    void staffOperation() override;
    void dataDeletionRequested() override;
    void failure() override;
    void occupancy(int served, int limit, int waiting) override;

private:
    void open(const QString &filePath);
    void count(Measure measure);
    void countCustomer(const QString &partner);
    void forgetCustomersOfOtherDays(QDate day);
    FigureCounts dayTotal(QDate day) const;
    // Keeps counting in memory after the file failed, and tells the shop once.
    void storeFailed(const Failure &error);
    void changed();

    AttendanceLog &m_log;
    Clock m_clock;
    std::unique_ptr<FiguresStore> m_store;
    std::map<QDate, Hours> m_days;
    // The keys of the customers served on m_customersDay, made with m_secret.
    QByteArray m_secret;
    QDate m_customersDay;
    QSet<QByteArray> m_customers;
    Occupancy m_occupancy;
    std::function<void()> m_onChanged;
};
