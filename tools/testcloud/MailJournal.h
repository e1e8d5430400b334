#pragma once
// The mails the cloud was asked to send (it sends none): one entry per recipient of each accepted
// mail request, so that tests read who would have got which mail. Kept in the store, emptied by a
// reset, read and cleared through the control API (GET and DELETE /__control/mails).
#include <json/json.h>

#include <cstdint>
#include <string>

namespace testcloud {

struct CloudContext;

class MailJournal {
public:
    // Records one mail to one recipient; the caller holds the store's lock. params is the
    // request's list of {"name", "value"} parameters.
    static void record(CloudContext& ctx, int64_t sender, const std::string& type, const std::string& recipient,
                       const Json::Value& params);
    // {"mails": [{"id", "sender", "type", "to", "params": {name: value}, "sentAt"}]} in the order sent.
    static Json::Value list(CloudContext& ctx);
    static void clear(CloudContext& ctx);
};

}  // namespace testcloud
