// The skin builder on arbitrary text: built, attached, laid out and drawn headless. Nothing of it
// may crash, leak or read past its input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dui/Dui.h"
#include "platform/text/Text.h"

namespace {

using namespace DuiLib;

// Unknown element names starting with "Custom" become labels, the rest is skipped.
struct Callback : IDialogBuilderCallback {
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        return std::wstring(pstrClass).compare(0, 6, L"Custom") == 0 ? new CLabelUI() : nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Image look-ups of the skins stay inside a folder without pictures; traces are dropped.
    static char drives[] = "ZIVRA_DRIVES=C=/nonexistent-zivra-fuzz";
    putenv(drives);
    dui::setTraceSink([](const std::wstring&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string text(reinterpret_cast<const char*>(bytes), size);
    // Text, not a file name: the builder reads a skin as text when it starts with "<".
    if (text.empty() || text[0] != '<') text.insert(0, 1, '<');
    const std::wstring skin = zplat::utf8ToWide(text);
    CPaintManagerUI manager;
    Callback callback;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(skin.c_str(), nullptr, &callback, &manager);
    if (root == nullptr) return 0;
    manager.AttachDialog(root);
    root->SetPos(RECT{0, 0, 800, 600});
    manager.Paint();
    // A second tree from the same skin, into the first when the root holds children.
    CControlUI* again =
        builder.Create(&callback, &manager, root->GetInterface(L"IContainer") ? root : nullptr);
    if (again && again->GetParent() == nullptr) delete again;
    root->SetPos(RECT{0, 0, 3, 2});
    manager.Paint();
    return 0;
}
