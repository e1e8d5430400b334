// Started by the journal tests as a second process on the same drive map and state folder:
//   hold <ready file>   opens C: (recording it when nobody else does), brings it up to date,
//                       writes the ready file and waits to be killed.
//   query <out file>    opens C:, queries the journal and writes "<id> <first> <next>" or the error.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/usnjournal/UsnJournal.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    HANDLE volume = CreateFileW(L"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) return 3;
    USN_JOURNAL_DATA_V0 data{};
    DWORD returned = 0;
    BOOL ok =
        DeviceIoControl(volume, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &data, sizeof(data), &returned, nullptr);
    const DWORD error = ok ? 0 : GetLastError();
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 4;
    if (ok)
        std::fprintf(out, "%llu %lld %lld\n", static_cast<unsigned long long>(data.UsnJournalID),
                     static_cast<long long>(data.FirstUsn), static_cast<long long>(data.NextUsn));
    else
        std::fprintf(out, "error %u\n", error);
    std::fclose(out);
    if (mode == "hold") {
        for (;;) pause();
    }
    CloseHandle(volume);
    return 0;
}
