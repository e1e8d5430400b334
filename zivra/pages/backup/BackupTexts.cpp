/*
 * Turns one backup state record into the texts, flags and circle values of the panel, without
 * touching a control. makeBackupPanelView starts from a default view and fills in what the
 * record's state calls for, using the percentage, duration and font helpers here. Words come from
 * the current language's common texts, and the figures are set into them with inline format codes.
 * Nothing is kept between calls, so each view depends only on the record and the language.
 */
#include "zivra/pages/backup/BackupTexts.h"

#include <algorithm>

#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

std::wstring T(const wchar_t* key) { return processLanguage().getCommonText(key); }
std::wstring number(int64_t value) { return std::to_wstring(value); }

const wchar_t kBlack[] = L"#000000";
// S and B are meant to nest: a whole line goes through S in font 12, and the figures inside it go
// through B in font 13.
std::wstring S(const std::wstring& text) { return wrapFontColor(false, text, kBlack); }
std::wstring B(const std::wstring& text) { return wrapFontColor(true, text, kBlack); }

std::wstring second() { return T(L"fullbackup_count_description_second"); }
std::wstring third() { return T(L"fullbackup_count_description_third"); }
std::wstring fourth() { return T(L"fullbackup_count_description_fourth"); }

// The figures of a finished run (states 3 and 4).
void fillFinished(const FullsaveTaskState& state, BackupPanelView& view) {
    // Both finished states share these two lines: the total_ fields give the first, and the cur_
    // fields with the run time give the second.
    view.resultShown = true;
    view.countText = S(T(L"fullbackup_backuped_description") + L" " + B(formatFileSize(state.total_size)) +
                       L" " + second() + number(state.total_cnt) + L" " + fourth());
    view.countShown = true;
    view.timeText =
        S(T(L"fullbackup_timed_description") + L" " + B(formatFileSize(state.cur_size)) + L" " + second() +
          number(state.cur_cnt) + L" " + fourth() + T(L"fullbackup_timed_description_second") +
          B(formatBackupDuration(state.cur_run_time, false)));
    view.timeShown = true;
}

// Keeps the circle from being drawn at 0, so a run that has just begun still shows 1. Other values
// pass through unchanged.
int64_t atLeastOne(int64_t percent) { return percent == 0 ? 1 : percent; }

}  // namespace

// The closing codes come in reverse order of the opening ones. For example, a big "5" in #000000
// becomes {f 13}{c #000000}5{/c}{/f}.
std::wstring wrapFontColor(bool big, const std::wstring& text, const std::wstring& colour) {
    return L"{f " + std::wstring(big ? L"13" : L"12") + L"}{c " + colour + L"}" + text + L"{/c}{/f}";
}

// Picks the largest fitting unit and drops what is too fine for it: below an hour seconds are
// still given, from an hour on they are not. Every result starts with a blank, which callers rely
// on when they put it straight after a label.
std::wstring formatBackupDuration(int64_t seconds, bool capAt30Days) {
    // A negative duration means there is no figure to show, so dashes stand in for it.
    if (seconds < 0) return L" - -";
    if (seconds == 0) return L" " + T(L"fullbackup_time_description_onesecond");
    if (seconds < kMinute) return L" " + number(seconds) + L" " + T(L"fullbackup_time_description_second");
    if (seconds < kHour) {
        std::wstring text =
            L" " + number(seconds / kMinute) + L" " + T(L"fullbackup_time_description_minute");
        // A zero remainder is left out: 120 reads as 2 minutes, 125 as 2 minutes 5 seconds.
        if (seconds % kMinute != 0)
            text += L" " + number(seconds % kMinute) + L" " + T(L"fullbackup_time_description_second");
        return text;
    }
    if (seconds < kDay) {
        std::wstring text = L" " + number(seconds / kHour) + L" " + T(L"fullbackup_time_description_hour");
        // Evaluated from left to right: 7500 % 3600 is 300, and 300 / 60 gives 5 minutes beside
        // the 2 hours.
        const int64_t minutes = seconds % kHour / kMinute;
        if (minutes != 0) text += L" " + number(minutes) + L" " + T(L"fullbackup_time_description_minute");
        return text;
    }
    const int64_t days = seconds / kDay;
    // The cap starts at 30 full days: 2591999 seconds still reads as 29 days 23 hours 59 minutes,
    // while 2592000 gives the capped text.
    if (capAt30Days && days > 29) return L" 30" + T(L"fullbackup_time_decription_moreday");
    // Unlike the shorter forms, zero hours and minutes are written out here. 90061 seconds gives 1
    // day, 1 hour and 1 minute, and the last second is dropped.
    return L" " + number(days) + L" " + T(L"fullbackup_time_description_day") + L" " +
           number(seconds % kDay / kHour) + L" " + T(L"fullbackup_time_description_hour") + L" " +
           number(seconds % kHour / kMinute) + L" " + T(L"fullbackup_time_description_minute");
}

int64_t backupPercent(const FullsaveTaskState& state) {
    // A run without bytes would otherwise divide by zero.
    if (state.cur_size == 0) return 0;
    // Whole number division rounds down: 200 bytes with 50 left gives 75. If more is left than the
    // run holds, say 300 of 200, the result is -50 and is raised to 0.
    const int64_t percent = (state.cur_size - state.left_size) * 100 / state.cur_size;
    return std::max<int64_t>(percent, 0);
}

// Each case sets only what its state shows; the rest keeps the view's defaults, so hidden lines
// stay hidden. An unknown state yields those defaults with just the state number filled in.
BackupPanelView makeBackupPanelView(const FullsaveTaskState& state) {
    BackupPanelView view;
    view.state = state.state;
    const int64_t p = backupPercent(state);
    const std::wstring first = T(L"fullbackup_count_description_first");
    switch (state.state) {
        case 1: {
            // While the run is active the text stops at 99%, so 100 appears only with the finished
            // state. At 0 the text says 0% but the circle gets 1.
            const int64_t shown = std::min<int64_t>(p, 99);
            view.stateText = T(L"backup_button_state_backup_text") + L" " + number(shown) + L"%";
            view.circleTooltip = T(L"backup_button_state_backup_tooltip");
            view.circleStatus = 2;
            view.circlePercent = atLeastOne(shown);
            view.buttonsEnabled = 1;
            int64_t leftSize = state.left_size;
            int64_t leftCount = state.left_cnt;
            // Counters caught between two updates of the engine never show more left than the run.
            if (state.left_size > state.cur_size || state.left_cnt > state.cur_cnt) {
                // Both figures are replaced together even if only one was out of range, so they
                // stay consistent: a run of 1000 bytes and 50 items shows 990 bytes and 49 items
                // left.
                leftSize = state.cur_size * 99 / 100;
                // The cast makes the multiplication run in 64 bits, so a large count does not
                // overflow before the division.
                leftCount = static_cast<int64_t>(state.cur_cnt) * 99 / 100;
            }
            view.countText = S(first + L" " + B(formatFileSize(state.cur_size)) + L" " + second() +
                               number(state.cur_cnt) + L" " + third() + L" " + B(formatFileSize(leftSize)) +
                               L" " + second() + number(leftCount) + L" " + fourth());
            view.countShown = true;
            view.timeText = S(T(L"fullbackup_time_description") + L" " +
                              B(state.left_time < 0 ? L"--" : formatBackupDuration(state.left_time, true)));
            view.timeShown = true;
            const std::wstring item = state.cur_item.str();
            // Between items the name can be empty; the description line then stays hidden.
            if (!item.empty()) {
                view.resultShown = true;
                view.descTooltip = item;
                view.descText = S(T(L"fullbackup_backuping_description") + item);
                view.descShown = true;
            }
            break;
        }
        case 2:
            view.stateText = T(L"backup_state_pause_description");
            view.circleTooltip = T(L"backup_pause_description");
            view.circleStatus = 1;
            // A paused run is not held at 99 as an active one is, and its time line stays hidden.
            view.circlePercent = atLeastOne(p);
            view.countText = S(first + B(formatFileSize(state.cur_size)) + L" " + second() +
                               number(state.cur_cnt) + L" " + third() + B(formatFileSize(state.left_size)) +
                               L" " + second() + number(state.left_cnt) + L" " + fourth());
            view.countShown = true;
            break;
        case 3:
            view.stateText = T(L"backup_button_state_complete_text");
            view.circleTooltip = T(L"backup_button_state_complete_tooltip");
            view.circleStatus = 3;
            view.circlePercent = 100;
            fillFinished(state, view);
            view.descText = S(wrapFontColor(false, T(L"fullbackup_failed_description_start"), L"#009900") +
                              L" " + wrapFontColor(true, number(state.days), L"#009900") + L" " +
                              wrapFontColor(false, T(L"fullbackup_failed_description_end"), L"#009900"));
            view.descShown = true;
            break;
        case 4: {
            view.stateText = T(L"backup_button_state_failed_text");
            view.circleTooltip = T(L"backup_button_state_failed_tooltip");
            view.circleStatus = 4;
            // A failed run is measured against the whole backup rather than the current run: 1000
            // bytes in total with 100 left gives 90. With no total to divide by, the run's own
            // percentage is used.
            const int64_t q =
                state.total_size != 0 ? (state.total_size - state.left_size) * 100 / state.total_size : p;
            view.circlePercent = atLeastOne(q);
            fillFinished(state, view);
            view.failedCountShown = true;
            view.failedCountText = number(state.failed_cnt);
            view.descText = S(wrapFontColor(false, T(L"fullbackup_failed_count_description"), L"#077BFF"));
            view.descShown = true;
            // Of all the states, only this one enables the description, which here stands beside
            // the number of failed items.
            view.descEnabled = true;
            break;
        }
        case 5:
            view.stateText = T(L"backup_state_pause_description");
            view.circleStatus = 5;
            view.circlePercent = atLeastOne(p);
            // This state alone switches off the remote path, and it disables the close and change
            // buttons as well.
            view.remotePathEnabled = false;
            view.buttonsEnabled = 0;
            view.resultShown = true;
            view.countText = S(first + B(formatFileSize(state.total_size)) + second() +
                               number(state.total_cnt) + L" " + third() + B(formatFileSize(state.left_size)) +
                               L" " + second() + number(state.left_cnt) + L" " + fourth());
            view.countShown = true;
            view.descText = S(wrapFontColor(false, T(L"fullbackup_offline_description"), L"#FC5043"));
            view.descShown = true;
            break;
        default:
            break;
    }
    return view;
}

}  // namespace Vessa
