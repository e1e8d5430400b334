#include "zivra/ui_kit/UIRecords.h"

#include <cwchar>

#include "common/foundation/ResultCodes.h"
#include "platform/fs/ShellFileOperation.h"

namespace Vessa {

namespace {
constexpr size_t kPathBuffer = 260;
}

int shellCopyFile(const wchar_t* source, const wchar_t* target) {
    if (source == nullptr || target == nullptr) return resultcode::kInvalidArgument;
    // Zero-filled buffers make each path a list of one, ended by two NULs; longer paths are cut.
    wchar_t from[kPathBuffer] = {};
    wchar_t to[kPathBuffer] = {};
    wcsncpy(from, source, kPathBuffer - 2);
    wcsncpy(to, target, kPathBuffer - 2);
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_COPY;
    operation.pFrom = from;
    operation.pTo = to;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    operation.lpszProgressTitle = nullptr;
    return SHFileOperationW(&operation);
}

}  // namespace Vessa
