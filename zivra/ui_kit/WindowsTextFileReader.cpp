/*
 * Reads a file in chunks of bytes and hands its text out one CR-ended line at a time. The public
 * class only forwards to a shared Impl, so copies of a reader share one handle, one position and
 * one end flag. The first readLine opens the file, loads a chunk and skips a byte-order mark;
 * later calls go on at position_ and refill the buffer when fewer than two bytes are left. Errors
 * are returned and also kept in lastError_, which a later success does not reset.
 */
#include "zivra/ui_kit/WindowsTextFileReader.h"

#include <new>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace Vessa {

namespace {
constexpr DWORD kChunkSize = 4096;
constexpr DWORD kOutOfMemory = 14;
constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';
}  // namespace

class WindowsTextFileReader::Impl {
public:
    explicit Impl(const std::wstring& path) : path_(path) {}
    ~Impl() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    // The Impl closes its raw handle on destruction; a copy would close the same handle twice.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    DWORD readLine(std::wstring& line) {
        // encoding_ also tells whether the file was opened: a failed open leaves it NotExamined,
        // so the next call tries again.
        if (encoding_ == NotExamined) {
            DWORD error = examine();
            if (error != ERROR_SUCCESS) return fail(error);
        }
        // The units of this line, converted once it is complete so that a pair of surrogates
        // split over two chunks stays one character.
        std::u16string units;
        while (true) {
            if (valid_ - position_ < 2) {
                position_ = valid_ = 0;  // an odd last byte is dropped
                DWORD error = refill();
                if (error != ERROR_SUCCESS) {
                    // What was collected before the error still reaches the caller, as it does at
                    // the end of the file. A caller therefore has to use line before it tests the
                    // end flag.
                    line += zplat::utf16ToWide(units);
                    return fail(error);
                }
                if (valid_ < 2) {
                    endOfFile_ = true;
                    line += zplat::utf16ToWide(units);
                    return ERROR_SUCCESS;
                }
            }
            // The line before stopped right after its CR, so the LF of a CR LF pair is met here,
            // even when the pair is split over two chunks. "a\r\nb\r" gives "a", then "b", and a
            // third call sets the end flag.
            if (unitAt(position_) == kLineFeed) {
                position_ += 2;
                continue;
            }
            while (valid_ - position_ >= 2) {
                const char16_t unit = unitAt(position_);
                position_ += 2;
                if (unit == kCarriageReturn) {
                    line += zplat::utf16ToWide(units);
                    return ERROR_SUCCESS;
                }
                units += unit;
            }
        }
    }

    bool endOfFile_ = false;
    DWORD lastError_ = ERROR_SUCCESS;
    int encoding_ = NotExamined;

private:
    DWORD fail(DWORD error) {
        lastError_ = error;
        return error;
    }

    DWORD examine() {
        if (path_.empty()) return ERROR_INVALID_PARAMETER;
        file_ =
            CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return GetLastError();
        DWORD error = refill();
        if (error != ERROR_SUCCESS) return error;
        // Taken after refill, which allocates the buffer. For the bytes FF FE 41 00 reading starts
        // at position 2 with the unit 0x0041; an empty file ends as NoMark.
        const unsigned char* b = buffer_.data();
        if (valid_ >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
            encoding_ = Utf16LittleEndianMark;
            position_ = 2;
        } else if (valid_ >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
            encoding_ = Utf16BigEndianMark;
            position_ = 2;
        } else if (valid_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            encoding_ = Utf8Mark;
            position_ = 3;
        } else {
            encoding_ = NoMark;
            position_ = 0;
        }
        return ERROR_SUCCESS;
    }

    // Moves what is left of the buffer to its start and reads up to a chunk behind it.
    DWORD refill() {
        if (buffer_.empty()) {
            try {
                buffer_.assign(kChunkSize, 0);
            } catch (const std::bad_alloc&) {
                return kOutOfMemory;
            }
        }
        size_t left = valid_ - position_;
        for (size_t i = 0; i < left; ++i) buffer_[i] = buffer_[position_ + i];
        position_ = 0;
        valid_ = left;
        DWORD read = 0;
        if (!ReadFile(file_, buffer_.data() + valid_, static_cast<DWORD>(kChunkSize - valid_), &read,
                      nullptr))
            return GetLastError();
        // At the end of the file ReadFile succeeds with zero bytes, so valid_ does not grow and
        // readLine takes that as the end.
        valid_ += read;
        return ERROR_SUCCESS;
    }

    char16_t unitAt(size_t at) const {
        // Low byte first: 0x41 0x00 gives 0x0041. The caller makes sure that two bytes are there.
        return static_cast<char16_t>(buffer_[at] | (static_cast<unsigned>(buffer_[at + 1]) << 8));
    }

    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::vector<unsigned char> buffer_;
    size_t position_ = 0;
    size_t valid_ = 0;
};

WindowsTextFileReader::WindowsTextFileReader(const std::wstring& path)
    : impl_(std::make_shared<Impl>(path)) {}

DWORD WindowsTextFileReader::readLine(std::wstring& line) { return impl_->readLine(line); }

bool WindowsTextFileReader::isEndOfFile() const { return impl_->endOfFile_; }

DWORD WindowsTextFileReader::lastError() const { return impl_->lastError_; }

int WindowsTextFileReader::encoding() const { return impl_->encoding_; }

}  // namespace Vessa
