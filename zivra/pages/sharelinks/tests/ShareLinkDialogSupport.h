#pragma once
// What the link dialogs' tests share: the send-link fixture (signed in as alice over the test
// cloud) with an opener window that stands for the page the dialogs are opened from, the link
// dialog opened over it without a modal loop, the server's links of a node, method-wise request
// counts, the server's options scripted, and the newest notice box.
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "zivra/pages/sharelinks/ShareLinkContextDialog.h"
#include "zivra/pages/sharelinks/tests/SendShareLinkSupport.h"
#include "zivra/testkit/HostFrame.h"

namespace sharelinktest {

class LinkDialogTest : public SendLinkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The page window the dialogs are opened over.
    zivratest::HostFrame& opener() { return *opener_; }
    DuiLib::CPaintManagerUI* openerManager() { return &opener_->manager(); }

    // The link dialog of one item (code empty: a new link), created and shown without a modal loop.
    Vessa::ShareLinkContextDialog* openContext(const Vessa::UIFileNode& item, const std::wstring& code = L"",
                                               bool approvalFlow = false);
    Vessa::ShareLinkContextDialog* openBatchContext(const std::vector<Vessa::UIFileNode>& items);
    Vessa::ShareLinkContextDialog* context() const { return context_.get(); }
    bool contextClosed() const;
    // Destroys the link dialog and every notice box left open.
    void closeContext();

    // ---- controls ----
    bool ticked(const wchar_t* box) const;
    // Clicks the box until it shows the state (a click is one change).
    void setTicked(const wchar_t* box, bool on);
    bool shown(const wchar_t* name) const;
    std::wstring textOf(const wchar_t* name) const;
    void setEditText(const wchar_t* name, const std::wstring& text);
    void setPicker(const wchar_t* name, int year, int month, int day, int hour, int minute);
    void emptyPicker(const wchar_t* name);
    // The text of the newest notice box, empty without one.
    std::wstring newestNotice() const;

    // ---- the server ----
    // The links of alice's node as the server lists them to her.
    Json::Value serverLinks(int64_t nodeId);
    // Requests of that method whose path contains the text.
    int requestsOf(const std::string& method, const std::string& pathPart);
    // The next replies of the server's options say codes are typed by the user (or generated).
    void scriptCodeRule(bool complex);
    // The next count replies of that method and path glob fail with the status.
    void scriptFailure(const std::string& method, const std::string& pathGlob, int status, int count = 1);
    // The link code of a link address.
    static std::string codeOf(const std::string& url);

private:
    std::unique_ptr<zivratest::HostFrame> opener_;
    std::unique_ptr<Vessa::ShareLinkContextDialog> context_;
};

}  // namespace sharelinktest
