#pragma once
// A reply sink that streams the body into a temporary file beside its target and puts the file in
// place only when the caller commits it, so that a broken or refused transfer never replaces (or
// leaves behind) a target with a partial or foreign body.
#include <string>

#include "cloudwire/codec/DataBuffer.h"
#include "platform/win/WinTypes.h"

class FileSink : public DATA_BUFFER_STRU {
public:
    explicit FileSink(const std::wstring& targetPath);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Creates the temporary file, denying others its use. false when it cannot be created.
    bool open();
    // The write function of a RequestParam whose reply buffer is this sink.
    static int write(const void* data, unsigned length, DATA_BUFFER_STRU* sink);
    // True once a block could not be written whole.
    bool failed() const { return failed_; }
    // Closes the file and moves it over the target. false when that fails (the temporary file is removed).
    bool commit();
    // Closes and removes the temporary file.
    void discard();

private:
    void close();

    std::wstring target_;
    std::wstring temp_;
    HANDLE handle_;
    bool failed_;
};
