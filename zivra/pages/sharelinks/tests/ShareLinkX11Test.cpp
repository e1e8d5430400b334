// The share-link list and the link dialog on a real X server in both languages: a slot's copy
// button clicked through XTest puts the slot's text on the clipboard, and a new link is set up and
// saved with XTest clicks; screenshots of each among the artefacts.
#include <gtest/gtest.h>

#include "platform/clipboard/Clipboard.h"
#include "platform/text/Text.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/sharelinks/tests/ShareLinkDialogSupport.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;
using sharelinktest::LinkDialogTest;

class ShareLinkX11Test : public zivratest::X11WindowTest<LinkDialogTest> {};

TEST_P(ShareLinkX11Test, ASlotsCopyButtonAndASaveByMouse) {
    const int64_t folder = makeFolder("Xvfb");
    ASSERT_NE(folder, 0);
    const ShareLinkNode existing = makeLink(folder, "previewer", "static", "Pq42", 0, 0);
    const Vessa::UIFileNode item = folderItem(folder, L"Xvfb");

    // The list, with the one link in its first slot.
    auto list = std::make_unique<Vessa::ShareLinkCountDialog>(userContext(), &item, openerManager());
    ASSERT_NE(list->Create(opener().GetHWND(), L"CreateLinkDialog", 0x80B, 0x100), nullptr);
    list->CenterWindow();
    list->ShowWindow(true, true);
    CPaintManagerUI* manager = managerOf(L"CreateLinkDialog_BtnCopy1");
    ASSERT_TRUE(viewable(manager));
    EXPECT_TRUE(zivratest::whollyOnScreen(list->GetHWND()));
    ASSERT_EQ(list->slotLinkCode(1), existing.id);
    screenshot("sharelinks", manager, "list");
    ASSERT_TRUE(zplat::setClipboardText(L"before"));
    xclick(L"CreateLinkDialog_BtnCopy1");
    ASSERT_TRUE(waitTyping([&] { return zplat::clipboardText() != L"before"; }));
    const std::wstring url = zplat::utf8ToWide(cloud().baseUrl() + "/p/" + existing.id);
    EXPECT_EQ(zplat::clipboardText(), isChinese() ? L"\u94FE\u63A5: " + url + L"     \u63D0\u53D6\u7801: Pq42"
                                                  : L"Link: " + url + L"     Extraction Code: Pq42");
    screenshot("sharelinks", manager, "copied");
    DestroyWindow(list->GetHWND());
    pump();
    closeContext();

    // A new link of a second folder, set up and finished with the mouse.
    const int64_t second = makeFolder("Xvfb two");
    ASSERT_NE(second, 0);
    openContext(folderItem(second, L"Xvfb two"));
    manager = managerOf(L"ShareLinkDialog_finish");
    ASSERT_TRUE(viewable(manager));
    EXPECT_TRUE(zivratest::whollyOnScreen(context()->GetHWND()));
    xclick(L"ShareLinkDialog_CheckUpload");
    ASSERT_TRUE(waitTyping([&] { return ticked(L"ShareLinkDialog_CheckUpload"); }));
    xclick(L"ShareLinkDialog_CheckUseCode");
    ASSERT_TRUE(waitTyping([&] { return shown(L"ShareLinkDialog_LayoutCode"); }));
    const std::wstring code = textOf(L"ShareLinkDialog_EditCode");
    xclick(L"ShareLinkDialog_Checktime");
    ASSERT_TRUE(waitTyping([&] { return shown(L"ShareLinkDialog_LayoutTime"); }));
    xclick(L"ShareLinkDialog_time30");
    ASSERT_TRUE(waitTyping([&] {
        return static_cast<CLabelUI*>(ctl(L"ShareLinkDialog_time30"))->GetTextColor() == 0xFF077BFF;
    }));
    screenshot("sharelinks", manager, "link");
    xclick(L"ShareLinkDialog_finish");
    ASSERT_TRUE(waitTyping([&] { return contextClosed(); }));
    EXPECT_EQ(context()->result, Vessa::ShareLinkSaved);
    const Json::Value links = serverLinks(second);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["role"].asString(), "uploadAndView");
    EXPECT_EQ(zplat::utf8ToWide(links[0]["plainAccessCode"].asString()), code);
    const int64_t days = (links[0]["expireAt"].asInt64() - links[0]["effectiveAt"].asInt64()) / 86400000;
    EXPECT_EQ(days, 30);
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, ShareLinkX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
