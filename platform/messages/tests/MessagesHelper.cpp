// A second process for the window tests.
//   messages_helper serve <ready event>      a window whose handle goes to the registry ("hWnd" as
//                                            decimal text, as the main program keeps it); runs its
//                                            message loop until WM_QUIT, exit 0
//   messages_helper leave <ready event>      the same window, but the process ends at once after
//                                            telling the test (exit 0)
//   messages_helper copydata <count> <size>  reads "hWnd" as a 32-bit number, sends <count>
//                                            WM_COPYDATA blocks and checks each answer, then posts
//                                            WM_QUIT; exit 0, or 10 + what failed
//   messages_helper foreign <socket> <number> <uid>
//                                            switches to <uid>, then speaks the socket protocol by
//                                            hand: exit 1 when it cannot connect, 3 when the
//                                            connection is closed without an answer, 0 when answered
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kobj/KernelObjects.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/messages/WireFormat.h"
#include "platform/messages/tests/MessagesTestProtocol.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

using namespace messagestest;

int postedCount = 0;
DWORD lastPoster = 0;

LRESULT serveProcedure(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_COPYDATA: {
            const auto* c = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            return blockMatches(c->dwData, c->lpData, c->cbData) ? static_cast<LRESULT>(c->dwData + 1) : 0;
        }
        case kAdd:
            return static_cast<LRESULT>(wp + static_cast<WPARAM>(lp));
        case kHang:
            std::this_thread::sleep_for(std::chrono::seconds(60));
            return 0;
        case kCountMe:
            ++postedCount;
            return 0;
        case kHowMany:
            return postedCount;
        case kWhoSent:
            return static_cast<LRESULT>(zplat::messageSenderProcessId());
        case kNotePoster:
            lastPoster = zplat::messageSenderProcessId();
            return 0;
        case kLastPoster:
            return static_cast<LRESULT>(lastPoster);
        default:
            return DefWindowProcW(h, m, wp, lp);
    }
}

HWND makeWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = serveProcedure;
    wc.lpszClassName = L"messages_helper";
    if (!RegisterClassExW(&wc)) return nullptr;
    return CreateWindowExW(0, L"messages_helper", L"helper", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}

int windowAndTell(const char* ready, bool loop) {
    const HWND h = makeWindow();
    if (!h || !writeHandle(h)) return 2;
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, zplat::utf8ToWide(ready).c_str());
    if (!event || !SetEvent(event)) return 2;
    if (!loop) return 0;
    MSG m;
    BOOL r;
    while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) DispatchMessageW(&m);
    return r == 0 ? 0 : 2;
}

int sendBlocks(int count, size_t size) {
    const HWND h = readHandle();
    if (!h) return 10;
    std::vector<uint8_t> block(size);
    for (int i = 0; i < count; ++i) {
        fillBlock(static_cast<ULONG_PTR>(i), block.data(), block.size());
        COPYDATASTRUCT c{static_cast<ULONG_PTR>(i), static_cast<DWORD>(block.size()), block.data()};
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c), SMTO_BLOCK, 5000, &result))
            return 11;
        if (result != static_cast<DWORD_PTR>(i) + 1) return 12;
    }
    return PostMessageW(h, WM_QUIT, reinterpret_cast<WPARAM>(h), 0) ? 0 : 13;
}

int foreign(const std::string& socketPath, uint32_t number, uid_t uid) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) return 2;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    zplat::messages::wire::RequestFrame request{};
    request.magic = zplat::messages::wire::kRequestMagic;
    request.operation = zplat::messages::wire::kPost;
    request.id = 1;
    request.window = number;
    request.message = kForeign;
    // The listener may already have closed the connection; what counts is that nothing comes back.
    (void)::send(fd, &request, sizeof request, MSG_NOSIGNAL);
    zplat::messages::wire::ReplyFrame reply{};
    const ssize_t n = ::recv(fd, &reply, sizeof reply, MSG_WAITALL);
    return n == static_cast<ssize_t>(sizeof reply) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    const std::string mode = argv[1];
    if (mode == "serve") return windowAndTell(argv[2], true);
    if (mode == "leave") return windowAndTell(argv[2], false);
    if (mode == "copydata" && argc == 4)
        return sendBlocks(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10));
    if (mode == "foreign" && argc == 5)
        return foreign(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                       static_cast<uid_t>(std::strtoul(argv[4], nullptr, 10)));
    return 64;
}
