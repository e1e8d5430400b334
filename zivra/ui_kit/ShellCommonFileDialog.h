#pragma once
// The chooser of local files and folders: one file, several files or one folder through the
// shell's file dialog objects, or any mix of files and folders through the classic open dialog,
// which opens in the folder of the last upload and remembers it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages/WindowTypes.h"

struct ShellFileDialogParam {
    ShellFileDialogParam();
    // 0 one file, 1 several files, 2 one folder, 3 files and folders (the classic dialog).
    unsigned int mode;
    // Empty: the mode's own title (modes 0 to 2).
    std::wstring title;
    // The classic dialog's OK caption.
    std::wstring okText;
    // Display name to pattern, the file types of mode 0.
    std::map<std::wstring, std::wstring> filters;
    HWND owner;
};

class ShellCommonFileDialog {
public:
    // The parameters must outlive the chooser.
    explicit ShellCommonFileDialog(const ShellFileDialogParam* param);
    virtual ~ShellCommonFileDialog();
    ShellCommonFileDialog(const ShellCommonFileDialog&) = delete;
    ShellCommonFileDialog& operator=(const ShellCommonFileDialog&) = delete;

    // Runs the dialog modally on the calling thread; true when the user confirmed. The paths are
    // appended (mode 3 replaces what the list held). Modes 0 to 2 need COM on the thread. The
    // working folder is the same afterwards as before.
    bool show(std::vector<std::wstring>& paths);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
