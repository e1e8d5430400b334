// Control: the journal of the mails the cloud was asked to send.
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/MailJournal.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

void registerMailJournalRoutes(RouteTable& t) {
    t.addControl("GET", std::string(kControl) + "/mails",
                 [](CloudContext& ctx, CloudRequest&) { return Replies::json(200, MailJournal::list(ctx)); });
    t.addControl("DELETE", std::string(kControl) + "/mails", [](CloudContext& ctx, CloudRequest&) {
        MailJournal::clear(ctx);
        return Replies::empty(200);
    });
}

}  // namespace testcloud
