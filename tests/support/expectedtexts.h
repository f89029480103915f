#pragma once

#include <QString>
#include <QStringList>

// The texts the demo shop's customers receive, written out here on their own, independent of
// the program's catalogue. "\\n" is the two-character line break of the chat texts; the chat
// shows it as a real line break (see delivered()).
namespace Expected {

extern const QString kOffice;
extern const QString kCustomerMenu;
extern const QString kStaffMenu;
extern const QString kNewcomerGreeting;
extern const QString kInvalid;
extern const QString kAskPhone;
extern const QString kRegistered;
// For a partner whose number could not be read.
extern const QString kUnidentified;
// For a newcomer whose number the ERP's phone columns cannot hold.
extern const QString kCannotRegister;
// The ERP refused the registration for good; and what every later text gets after either.
extern const QString kRegistrationRefused;
extern const QString kRegistrationReminder;
// What a newcomer is asked after her registration.
extern const QString kOffersQuestion;

QString greeting(const QString &name, const QString &menu);
QString points(const QString &name, const QString &balance);
QString noPoints(const QString &name);
QString staffPoints(const QString &customer, const QString &balance);
QString staffNoPoints(const QString &customer);
QString howItWorks(const QString &menu);
// The referral with the customer's code: with the shop's own number a link to its chat, without
// it the words to send; `points` promised when not empty.
QString referral(const QString &code, const QString &menu, const QString &ownNumber = {},
                 const QString &points = {});
QString notFound(const QString &typed);
QString timeOut(const QString &name);

// The text as the phone shows it: the two-character sequences become line breaks.
QString delivered(const QString &text);
QStringList delivered(const QStringList &texts);

} // namespace Expected
