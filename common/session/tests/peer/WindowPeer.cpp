// A second process with one window, for the notification tests: it writes its window's handle to
// the file named first, then appends one line "<number> <bytes> <digest>" per WM_COPYDATA to the
// file named second, and ends when its window is closed.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "tools/testkit/session/RecordingWindow.h"

namespace {

FILE* logFile = nullptr;

LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COPYDATA: {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            std::fprintf(logFile, "%d %u %" PRIu64 "\n", static_cast<int>(data->dwData),
                         static_cast<unsigned>(data->cbData),
                         sessiontest::blockDigest(data->lpData, data->cbData));
            std::fflush(logFile);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    logFile = std::fopen(argv[2], "w");
    if (logFile == nullptr) return 3;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = L"SessionPeerWindow";
    RegisterClassExW(&windowClass);
    HWND window =
        CreateWindowExW(0, L"SessionPeerWindow", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) return 4;
    // Written whole under another name first, so the reader never sees half a number.
    const std::string handleFile = argv[1];
    FILE* out = std::fopen((handleFile + ".part").c_str(), "w");
    if (out == nullptr) return 5;
    std::fprintf(out, "%" PRId64 "\n", static_cast<int64_t>(reinterpret_cast<intptr_t>(window)));
    std::fclose(out);
    std::rename((handleFile + ".part").c_str(), handleFile.c_str());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    std::fclose(logFile);
    return 0;
}
