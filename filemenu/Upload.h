#pragma once
// The upload verb's chooser: the cloud folder picker shown modeless on the file manager's thread,
// over the user's team spaces and own files, and the upload of the local item into the folder
// chosen with OK. One per process; each show takes over the stored path, so the menu handler
// closes a chooser left open (found by kUploadFrameClass and the "comment_selectcloud" title)
// before it shows the next.
#include <mutex>
#include <string>
#include <vector>

#include "zivra/controls/ICommonFileDialogNotify.h"

// The window class of the chooser.
constexpr const wchar_t* kUploadFrameClass = L"RIGHT_UPLOADFRAME_CLSNAME";

class UploadImpl {
public:
    virtual ~UploadImpl() = default;
    // Shows the chooser for the local path and returns once it is visible.
    virtual void show(const std::wstring& localPath) = 0;
};

class Upload : public UploadImpl {
public:
    // The process-wide object, made by the first call and kept for the life of the process.
    static Upload* getInstance();

    void show(const std::wstring& localPath) override;
    // The picker's OK: the first chosen item is the target folder. A local path that has gone
    // meanwhile gets the warning notice with -9525 and no upload; a refused upload is logged.
    void resultHandler(const Vessa::CommonFileDialogItemList& items);

    std::wstring localPath() const;

private:
    Upload() = default;

    mutable std::mutex lock_;
    std::wstring localPath_;
};
