#pragma once
// Reads a text file line by line as the error files are written: UTF-16 little-endian units,
// lines ended by CR (an LF right after it is skipped), with or without a byte-order mark.
#include <memory>
#include <string>

#include "platform/win/WinTypes.h"

namespace Vessa {

class WindowsTextFileReader {
public:
    // Encodings found by the first read: 4 not yet examined, 0 no mark, 1 UTF-8 mark, 2 UTF-16
    // little-endian mark, 3 UTF-16 big-endian mark. Content is read as UTF-16LE whatever the mark.
    enum Encoding {
        NoMark = 0,
        Utf8Mark = 1,
        Utf16LittleEndianMark = 2,
        Utf16BigEndianMark = 3,
        NotExamined = 4
    };

    explicit WindowsTextFileReader(const std::wstring& path);

    // Appends the next line to line and answers 0; at the end of the file sets the end flag and
    // answers 0 (line then holds what a last line without CR had). Otherwise a Win32 error: 87
    // for an empty path, 14 when no buffer can be had, or the error of opening or reading.
    DWORD readLine(std::wstring& line);

    bool isEndOfFile() const;
    DWORD lastError() const;
    int encoding() const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace Vessa
