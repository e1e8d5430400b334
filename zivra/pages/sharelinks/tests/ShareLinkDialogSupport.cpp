/*
 * Drives the link dialog in tests against a scripted test cloud. SetUp opens a host window, the
 * open calls build a dialog over it and return without waiting for a result, and the control
 * helpers then read and change that dialog by control name. The cloud helpers list links, count
 * journalled requests and script replies. The fixture holds one dialog at a time in context_, and
 * opening another destroys the one before. The dialog object outlives its window, so a test can
 * still read its result after the window has gone.
 */
#include "zivra/pages/sharelinks/tests/ShareLinkDialogSupport.h"

#include "platform/dui/DateTime.h"
#include "platform/text/Text.h"
#include "zivra/controls/InputControls.h"

namespace sharelinktest {

using namespace DuiLib;

namespace {

const char kOpenerSkin[] =
    "<Window size=\"900,700\"><VerticalLayout name=\"page_root\" bkcolor=\"#FFF4F4F4\"/></Window>";

}  // namespace

void LinkDialogTest::SetUp() {
    SendLinkTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so without this check
    // the rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    useOwnSettingsFile();
    opener_ = std::make_unique<zivratest::HostFrame>(zplat::utf8ToWide(kOpenerSkin));
    ASSERT_TRUE(opener_->open());
    pump();
    // Cleared last, so requests sent by the steps above are not counted by requestsOf.
    cloud().clearScripts();
    cloud().clearJournal();
}

void LinkDialogTest::TearDown() {
    // Goes first, while opener_ still exists, because closeContext compares each window's manager
    // with the opener's.
    closeContext();
    cloud().clearScripts();
    // GoogleTest runs TearDown even after SetUp failed, so opener_ may be null or have no window
    // here.
    if (opener_ && opener_->GetHWND() != nullptr && IsWindow(opener_->GetHWND()))
        DestroyWindow(opener_->GetHWND());
    pump();
    opener_.reset();
    SendLinkTest::TearDown();
}

Vessa::ShareLinkContextDialog* LinkDialogTest::openContext(const Vessa::UIFileNode& item,
                                                           const std::wstring& code, bool approvalFlow) {
    closeContext();
    context_ = std::make_unique<Vessa::ShareLinkContextDialog>(userContext(), &item, opener_->GetHWND());
    // Both fields are set before Create, so they are in place for whatever the dialog does while
    // its window is being made.
    context_->linkCode = code;
    context_->approvalFlow = approvalFlow;
    EXPECT_NE(context_->Create(opener_->GetHWND(), L"ShareLinkDialog", 0x80B, 0x100), nullptr);
    // The window may already be gone when Create returns. It is then not shown, but context_ is
    // kept so the caller can ask contextClosed.
    if (!contextClosed()) {
        context_->CenterWindow();
        context_->ShowWindow(true, true);
    }
    pump();
    return context_.get();
}

Vessa::ShareLinkContextDialog* LinkDialogTest::openBatchContext(const std::vector<Vessa::UIFileNode>& items) {
    closeContext();
    context_ = std::make_unique<Vessa::ShareLinkContextDialog>(userContext(), items, opener_->GetHWND());
    EXPECT_NE(context_->Create(opener_->GetHWND(), L"ShareLinkDialog", 0x80B, 0x100), nullptr);
    context_->ShowWindow(true, true);
    pump();
    return context_.get();
}

// True only when a dialog object exists without a live window; before the first open and after
// closeContext it is false.
bool LinkDialogTest::contextClosed() const {
    return context_ && (context_->GetHWND() == nullptr || !IsWindow(context_->GetHWND()));
}

// Finds the windows through this thread's paint managers and spares two, the opener and the base
// fixture's dialog().
void LinkDialogTest::closeContext() {
    for (CPaintManagerUI* m : dui::managersOfThisThread()) {
        if (opener_ && m == &opener_->manager()) continue;
        const HWND w = m->GetPaintWindow();
        if (dialog() != nullptr && w == dialog()->GetHWND()) continue;
        // Destroying one window also takes down the windows it owns, so a later entry may already
        // be dead.
        if (IsWindow(w)) DestroyWindow(w);
    }
    pump();
    // The object is freed only after the pump, so messages left by the destruction are handled
    // while it still exists.
    context_.reset();
}

bool LinkDialogTest::ticked(const wchar_t* box) const {
    auto* option = ctl(box) != nullptr ? static_cast<COptionUI*>(ctl(box)->GetInterface(L"Option")) : nullptr;
    EXPECT_NE(option, nullptr) << zplat::wideToUtf8(box);
    return option != nullptr && option->IsSelected();
}

void LinkDialogTest::setTicked(const wchar_t* box, bool on) {
    // A click toggles the box, so one already in the wanted state must not be clicked.
    if (ticked(box) == on) return;
    ASSERT_TRUE(click(box));
    pump();
    ASSERT_EQ(ticked(box), on) << zplat::wideToUtf8(box);
}

bool LinkDialogTest::shown(const wchar_t* name) const {
    CControlUI* control = ctl(name);
    EXPECT_NE(control, nullptr) << zplat::wideToUtf8(name);
    if (control == nullptr) return false;
    // A visible control inside a hidden layout counts as not shown, hence the walk up through the
    // parents.
    for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        if (!c->IsVisible()) return false;
    }
    return true;
}

std::wstring LinkDialogTest::textOf(const wchar_t* name) const {
    CControlUI* control = ctl(name);
    EXPECT_NE(control, nullptr) << zplat::wideToUtf8(name);
    return control != nullptr ? std::wstring(control->GetText().GetData()) : std::wstring();
}

void LinkDialogTest::setEditText(const wchar_t* name, const std::wstring& text) {
    // The cast gives null both for a missing control and for one of another type, so one assertion
    // covers both.
    auto* edit = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(name));
    ASSERT_NE(edit, nullptr) << zplat::wideToUtf8(name);
    edit->setSearchText(text);
    pump();
}

void LinkDialogTest::setPicker(const wchar_t* name, int year, int month, int day, int hour, int minute) {
    auto* picker =
        ctl(name) != nullptr ? static_cast<CDateTimeUI*>(ctl(name)->GetInterface(L"DateTime")) : nullptr;
    ASSERT_NE(picker, nullptr) << zplat::wideToUtf8(name);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    picker->SetTime(&t);
}

void LinkDialogTest::emptyPicker(const wchar_t* name) {
    ASSERT_NE(ctl(name), nullptr);
    ctl(name)->SetText(L"");
}

// Unlike textOf, a missing control is no failure here, since having no notice is a valid answer.
std::wstring LinkDialogTest::newestNotice() const {
    CControlUI* text = ctl(L"text_noticemsg");
    return text != nullptr ? std::wstring(text->GetText().GetData()) : std::wstring();
}

Json::Value LinkDialogTest::serverLinks(int64_t nodeId) {
    const testcloud::HttpResult listed = cloud().request(
        "GET", "/ufm/api/v2/nodes/1001/" + std::to_string(nodeId) + "/links", "", cloudToken());
    EXPECT_EQ(listed.status, 200) << listed.body;
    const Json::Value reply = listed.json();
    // Takes either a bare array or an object holding "links"; if neither is there the result is a
    // null value of size 0.
    return reply.isArray() ? reply : reply["links"];
}

int LinkDialogTest::requestsOf(const std::string& method, const std::string& pathPart) {
    const Json::Value journal = cloud().journal();
    const Json::Value& entries = journal.isArray() ? journal : journal["entries"];
    int n = 0;
    for (const Json::Value& e : entries) {
        // The method must match exactly but the path only in part, so "/links" also counts
        // "/links/ab".
        if (e["method"].asString() == method && e["path"].asString().find(pathPart) != std::string::npos) ++n;
    }
    return n;
}

void LinkDialogTest::scriptCodeRule(bool complex) {
    Json::Value script(Json::objectValue);
    script["method"] = "GET";
    script["path"] = "/uam/api/v2/config*";
    script["count"] = 100;
    script["status"] = 200;
    script["body"] = std::string("[{\"option\":\"linkAccessKeyRule\",\"value\":\"") +
                     (complex ? "complex" : "simple") + "\"}]";
    ASSERT_TRUE(cloud().script(script));
}

void LinkDialogTest::scriptFailure(const std::string& method, const std::string& pathGlob, int status,
                                   int count) {
    Json::Value script(Json::objectValue);
    script["method"] = method;
    script["path"] = pathGlob;
    script["count"] = count;
    script["status"] = status;
    // The body is the same for every status, so a scripted 403 still carries InternalError.
    script["body"] = "{\"code\":\"InternalError\",\"message\":\"refused by the test\"}";
    ASSERT_TRUE(cloud().script(script));
}

std::string LinkDialogTest::codeOf(const std::string& url) {
    const std::string::size_type at = url.find("/p/");
    return at == std::string::npos ? std::string() : url.substr(at + 3);
}

}  // namespace sharelinktest
