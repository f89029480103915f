#include "bot/mensagenstratadas.h"

#include <algorithm>

bool MensagensTratadas::Contem(const QString &key, double t) const
{
    if (t <= 0)
        return m_semHora.contains(key);
    return t <= m_todasAte || t < m_tratadaAte || (t == m_tratadaAte && m_noSegundo.contains(key));
}

void MensagensTratadas::Registrar(const QString &key, double t)
{
    if (t <= 0) {
        m_semHora.insert(key);
    } else if (t > m_tratadaAte) {
        m_tratadaAte = t;
        m_noSegundo = {key};
    } else if (t == m_tratadaAte) {
        m_noSegundo.insert(key);
    }
}

void MensagensTratadas::RegistrarAte(double t)
{
    m_todasAte = std::max(m_todasAte, t);
}

bool MensagensTratadas::Vazia() const
{
    return m_tratadaAte <= 0 && m_todasAte <= 0 && m_semHora.isEmpty();
}
