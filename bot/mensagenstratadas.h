#pragma once

#include <QSet>
#include <QString>

// The messages of one partner the bot is done with. The page reports a chat again until its
// read mark has taken effect, and a failed interaction leaves it unread. A partner's messages
// are handled oldest first, so what is older than the newest handled one was handled too; of
// that newest second the keys are kept. Nothing a report can hold is forgotten, however long
// it is.
class MensagensTratadas
{
public:
    bool Contem(const QString &key, double t) const;
    void Registrar(const QString &key, double t);
    // Every message up to and including the time `t`.
    void RegistrarAte(double t);
    bool Vazia() const;

private:
    // The newest second of a handled message, and the keys handled within it.
    double m_tratadaAte = 0;
    // Every message up to and including this time.
    double m_todasAte = 0;
    QSet<QString> m_noSegundo;
    // Messages the page gives no time: known by their keys alone.
    QSet<QString> m_semHora;
};
