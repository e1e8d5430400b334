// A second process that speaks to the main window as an outsider would:
//   zivra_notify_sender copydata <window> <number> [<s1> ... <s8>]
//        sends one core-notification block (eight slots of 0x8000 UTF-16 units) as WM_COPYDATA
//   zivra_notify_sender post <window> <message> <wParam>
//        posts the message
// <window> is the whole handle as decimal text. Exit 0 when the call went through, 1 when not.
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/session/NotifyMgr.h"
#include "platform/messages/Messages.h"
#include "platform/text/Text.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    if (mode == "post" && argc == 5) {
        return PostMessageW(window, static_cast<UINT>(std::strtoul(argv[3], nullptr, 10)),
                            static_cast<WPARAM>(std::strtoull(argv[4], nullptr, 10)), 0)
                   ? 0
                   : 1;
    }
    if (mode != "copydata") return 2;
    std::vector<char16_t> block(static_cast<size_t>(kNotifySlotUnits) * kNotifySlotCount, u'\0');
    for (int k = 0; k < kNotifySlotCount && 4 + k < argc; ++k) {
        const std::u16string text = zplat::utf8ToUtf16(argv[4 + k]);
        std::copy(text.begin(), text.end(), block.begin() + static_cast<ptrdiff_t>(k) * kNotifySlotUnits);
    }
    COPYDATASTRUCT data{static_cast<ULONG_PTR>(std::strtoul(argv[3], nullptr, 10)),
                        static_cast<DWORD>(kNotifyBufferBytes), block.data()};
    DWORD_PTR reply = 0;
    return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK, 10000, &reply)
               ? 0
               : 1;
}
