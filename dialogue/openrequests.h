#pragma once

#include "bot/programmeevents.h"
#include "erp/customerchoices.h"

#include <QString>

#include <functional>
#include <vector>

// The customers' requests the shop has not marked done yet, as the window shows them until it
// does: read from the ERP at the start, again at every new request and after one is marked.
class OpenRequests : public ProgrammeEvents
{
public:
    explicit OpenRequests(CustomerChoices &choices);

    // Called after every reading with the number open; a failed reading keeps the last.
    void setOnChanged(std::function<void(int open)> handler) { m_onChanged = std::move(handler); }

    // Reads them again; the reason when the ERP could not be read, else empty.
    QString refresh();
    const std::vector<CustomerChoices::Request> &requests() const { return m_requests; }
    // Marks one done and reads them again; the reason when it could not be marked.
    QString markDone(int protocol);

    void customerRequest(const QString &what) override;

    // The request as one line for the shop.
    static QString describe(const CustomerChoices::Request &request);

private:
    CustomerChoices &m_choices;
    std::vector<CustomerChoices::Request> m_requests;
    std::function<void(int open)> m_onChanged;
};
