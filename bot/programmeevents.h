#pragma once

#include <QString>

// What the programme's figures and alarms are made of: the dialogue and the conversation manager
// report each event as it happens to whoever watches them. A watcher takes what it needs (the
// others are empty here) and never throws: counting must not stop an interaction.
class ProgrammeEvents
{
public:
    virtual ~ProgrammeEvents() = default;

    // One interaction entered in the attendance log, with the partner's chat identifier.
    virtual void interaction(const QString & /*partner*/) {}
    // An interaction handled to its end: the ERP answered what it was asked.
    virtual void interactionCompleted() {}
    virtual void newcomerRegistered() {}
    // A customer was told her own points.
    virtual void pointsConsulted() {}
    // A staff member looked up a customer by telephone.
    virtual void staffLookup() {}
    // A staff credit or redemption went into the ledger.
    virtual void staffOperation() {}
    // Staff gave the wrong pass phrase for money operations too often; the line that did.
    virtual void staffPassPhraseRefused(const QString & /*line*/) {}
    // An "ERRO" line in the attendance log.
    virtual void failure() {}
    // The ERP refused a newcomer's registration for a reason that stays until the shop changes
    // something, told in the shop's words.
    virtual void registrationRefused(const QString & /*cause*/) {}
    // A customer asked something of the shop that a person must answer (a person in the chat, a
    // partner's lead, a correction or deletion of her data), in the shop's words.
    virtual void customerRequest(const QString & /*what*/) {}
    // A customer asked for her data to be deleted.
    virtual void dataDeletionRequested() {}
    // The conversations in service and their limit, and the partners waiting for a place.
    virtual void occupancy(int /*served*/, int /*limit*/, int /*waiting*/) {}
};
