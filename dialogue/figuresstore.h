#pragma once

#include "common/failure.h"
#include "dialogue/figurecounts.h"

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <map>

// The programme's figures in a small SQLite file beside the program, owner-only, one row per day
// and hour, and the keys of today's customers so that a restart does not count them again. It
// has its own connection; the shop's ERP never sees any of it. Every operation throws Failure
// with the file's name and the reason.
//
// The customers' keys are digests keyed with a secret kept in a file of its own beside the
// figures (same name, ".chave"), owner-only: a digest of a telephone number alone is undone by
// trying every number, the keyed one only with the secret.
class FiguresStore
{
public:
    using Hours = std::array<FigureCounts, 24>;

    // Opens the file, creating it when it is missing; a file that is not a sound database of
    // figures is refused, and left as it is. So is a secret file that does not hold a secret.
    // A new secret drops the customers' keys made without it: they can no longer be matched.
    explicit FiguresStore(const QString &path);
    ~FiguresStore();
    FiguresStore(const FiguresStore &) = delete;
    FiguresStore &operator=(const FiguresStore &) = delete;

    // Counts one event of the hour.
    void add(QDate day, int hour, Measure measure);
    // Records that the customer with this key was served on that day.
    void addCustomer(QDate day, const QByteArray &key);
    // Drops the customers' keys of the days before this one: they are never read again.
    void forgetCustomersBefore(QDate day);

    std::map<QDate, Hours> load() const;
    QSet<QByteArray> customers(QDate day) const;

    // The secret the customers' keys are made with; the same at every opening of the file.
    const QByteArray &secret() const { return m_secret; }
    // A fresh random secret, for keys that are never written.
    static QByteArray newSecret();

private:
    void prepareFile() const;
    void open();
    void addMissingMeasureColumns() const;
    void openSecret();
    void close();
    void execute(const QString &statement) const;
    Failure failure(const QString &reason) const;

    QString m_path;
    QString m_connection;
    QSqlDatabase m_database;
    QByteArray m_secret;
};
