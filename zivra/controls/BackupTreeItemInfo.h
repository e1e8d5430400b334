#pragma once
// One node of the full-backup folder chooser: the picker item it shows, the chooser's own marks
// and the local folder it stands for.
#include <memory>
#include <string>

#include "zivra/controls/ICommonFileDialogNotify.h"

struct BackupTreeItemInfo {
    BackupTreeItemInfo();
    ~BackupTreeItemInfo();
    BackupTreeItemInfo(const BackupTreeItemInfo&) = default;
    BackupTreeItemInfo& operator=(const BackupTreeItemInfo&) = default;

    // A new, default item, made by the constructor.
    Vessa::CommonFileDialogItemPtr item;
    // Used by the chooser.
    int state = 0;
    bool flag = false;
    std::wstring localPath;
};
