// A process with one top-level window of the given title, for the tests that find processes by
// their windows: titled_window <title> <ready file>. The ready file appears once the window can
// be reached; the message loop runs until the process is ended.
#include <cstdio>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/text/Text.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"titled_window";
    if (!RegisterClassExW(&windowClass)) return 3;
    const std::wstring title = zplat::utf8ToWide(argv[1]);
    if (!CreateWindowExW(0, L"titled_window", title.c_str(), WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                         nullptr, nullptr))
        return 4;
    const std::string partial = std::string(argv[2]) + ".part";
    FILE* ready = std::fopen(partial.c_str(), "w");
    if (ready == nullptr) return 5;
    std::fclose(ready);
    if (std::rename(partial.c_str(), argv[2]) != 0) return 6;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
