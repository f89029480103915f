#pragma once

#include <QString>

class TBotDAO;

// A customer's referral code, which the link she sends her friends carries, and the friends it
// brought: a newcomer whose first message carries a code is linked to its customer when she is
// registered. A friend has one referrer for good, and nobody refers herself.
class Referrals
{
public:
    static inline const QString kCodesTable = QStringLiteral("tbl_codigoindicacao");
    static inline const QString kTable = QStringLiteral("tbl_indicacao");
    // Letters and digits that are not easily confused when read aloud or typed.
    static inline const QString kAlphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    static constexpr int kCodeLength = 6;

    explicit Referrals(TBotDAO &dao);

    // The customer's code, made at the first ask; empty where the ERP lacks the tables.
    QString codeOf(int cliente);
    // The customer whose code it is; 0 for none.
    int referrerOf(const QString &code);
    // Links the newcomer to her referrer; false when she has one already, or it is herself.
    bool link(int friendCliente, int referrer);

    // The code a friend's first message carries after the words "código de indicação" (or
    // "indicação"), whatever the case and accents; empty when none.
    static QString codeIn(const QString &text);

private:
    bool hasTables();

    TBotDAO &m_dao;
};
