#pragma once
// The texts of the full-backup panel, worked out from one copy of the engine's state record
// without touching a control, so that the panel's refresh only applies them.
#include <cstdint>
#include <string>

#include "fullsave/engine/FullsaveTaskState.h"

namespace Vessa {

// The skin's inline format codes around a text: font 13 when big, else 12, and the colour.
std::wstring wrapFontColor(bool big, const std::wstring& text, const std::wstring& colour);

// " " and the duration in days, hours, minutes and seconds as the panel words it; with the cap,
// more than 29 days reads " 30" and the more-days text.
std::wstring formatBackupDuration(int64_t seconds, bool capAt30Days);

// The share of the current run that is done, 0 to 100 (0 for a run without bytes).
int64_t backupPercent(const FullsaveTaskState& state);

// What the panel shows for one state record.
struct BackupPanelView {
    int state = 0;
    std::wstring stateText;
    std::wstring circleTooltip;
    int circleStatus = 0;
    int64_t circlePercent = 0;

    bool resultShown = false;
    bool countShown = false;
    std::wstring countText;
    bool timeShown = false;
    std::wstring timeText;
    bool failedCountShown = false;
    std::wstring failedCountText;
    bool descShown = false;
    bool descEnabled = false;
    std::wstring descText;
    std::wstring descTooltip;
    // The close and change buttons: 1 enabled, 0 disabled, -1 left as they are.
    int buttonsEnabled = -1;
    bool remotePathEnabled = true;
};

BackupPanelView makeBackupPanelView(const FullsaveTaskState& state);

}  // namespace Vessa
