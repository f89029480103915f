#pragma once

#include "dialogue/customerkeywords.h"
#include "erp/customerchoices.h"
#include "erp/installationsettings.h"

#include <QString>

#include <functional>

class AttendanceLog;
class DialogueController;
class ProgrammeEvents;
class TBotConversa;
class TBotDAO;

// What a customer may ask of the shop in words at any step, and the steps that follow: no more
// offers (answered at once, recorded with the message as proof, points untouched), offers after
// a typed "SIM" to the question, what the programme holds of her and the requests to correct or
// delete it, a person of the shop, and a partner's lead. Nothing is said to have been done
// before the ERP committed it; a failure leaves the message to be handled again.
class CustomerRequests
{
public:
    // The conversation's steps while a request is under way, beside the controller's.
    enum Etapa {
        kOfertas = 4096,
        kMeusDados = 8192,
        kNomeCorreto = 16384,
        kApagar = 32768,
        kParceiro = 65536,
    };

    using Informar = std::function<void(const std::function<void(ProgrammeEvents &)> &)>;
    // Leaves the partner's chat to a person for a while.
    using Pausar = std::function<void(TBotConversa *conversa, int milliseconds)>;

    CustomerRequests(DialogueController &dialogue, TBotDAO &dao, AttendanceLog &log,
                     InstallationSettings settings, Informar informar);

    void setPausar(Pausar pausar) { m_pausar = std::move(pausar); }

    static bool ehEtapa(int etapa);
    // A request in words of a partner in service, or at her first message; true when the
    // message was one and has been answered.
    bool Atender();
    // A waiting partner's request that cannot wait for her place: no more offers, a person.
    void AtenderEmEspera();
    // The menu's "4" and "5".
    void SemOfertas();
    void PerguntarParceiro();
    // After a registration, when the line never chose about offers.
    void PerguntarOfertasAposCadastro();
    // An answer at one of the steps above; false when it is none of theirs, and then the
    // conversation is back at the menu for the controller to answer it.
    bool Responder(const QString &resposta);

private:
    QString linha() const;
    CustomerChoices::Proof prova(const QString &texto) const;
    bool ehCliente() const;
    // The answer keeps the conversation at its step; at a first message the next one is
    // greeted.
    void responderSemMudarDeEtapa(const QString &texto);
    void PerguntarOfertas();
    void registrarOfertas(bool querOfertas, const QString &prova);
    void EnviarMeusDados();
    void ChamarAtendente();
    void receberNomeCorreto(const QString &resposta);
    void receberApagar(const QString &resposta);
    void receberParceiro(const QString &resposta);
    // What follows a finished request: the menu for a customer, the greeting for a newcomer.
    QString menuOuNada() const;
    void depoisDoPedido(const QString &texto);
    void avisarLoja(const QString &linhaDoLog);

    DialogueController &m_dialogue;
    TBotDAO &m_dao;
    AttendanceLog &m_log;
    InstallationSettings m_settings;
    Informar m_informar;
    CustomerChoices m_escolhas;
    Pausar m_pausar;
};
