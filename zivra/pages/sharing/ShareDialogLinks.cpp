// Joins the share-link list and the older share dialog.
#include "zivra/pages/sharing/ShareDialogLinks.h"

#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/sharing/ShareFrameV2.h"

namespace Vessa {

void installShareDialogLinks() {
    setOlderShareDialogOpener(
        [](UserContext* userContext, const UIFileNode& item, DuiLib::CPaintManagerUI* opener) {
            ShareFrameV2 dialog(userContext, item, opener);
            dialog.doModal();
        });
    ShareFrameV2::setShareLinkOpener(
        [](DuiLib::CPaintManagerUI* opener, UserContext* userContext, const UIFileNode& item) {
            // From the older dialog the list offers its share button again, without approval flows.
            showShareLinkCountDialog(opener, userContext, &item, true, false);
        });
}

}  // namespace Vessa
