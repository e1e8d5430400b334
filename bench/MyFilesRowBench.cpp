// 10 000 rows of the My Files list built from the shipped item skin and filled from file records
// (type text, icon table, the user's thumbnail extensions, size and time texts, state icons),
// beside the same rows built from the same skin with fixed texts put into the same controls.
// A user is recorded, so that every fill reads the user's settings as the program does (once per
// fill of the list for the user's file, the values at every row). After the
// runs the program prints
//   ratio myfiles_row_fill_vs_plain_rows: speed of filling / speed of the fixed texts
//   (the plain rows' time over the filled rows' time; goal at least 0.8)
#include <benchmark/benchmark.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/dui/Dui.h"
#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/controls/tests/MyFilesRowsSupport.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

constexpr int kRows = 10000;
constexpr int64_t kUser = 4242;

// A machine of the benchmark's own: drive C: with the program's install folder (the shipped skins
// and texts), a registry and local application data, and a recorded user with a settings file.
class Machine {
public:
    Machine()
        : drives_("C"),
          registry_("ZIVRA_REGISTRY_DIR", registryDir_.path()),
          localAppData_("ZIVRA_LOCALAPPDATA", drives_.path('C', "Users/me/AppData/Local")) {
        zplat::reopenRegistry();
        fs::create_directories(drives_.path('C', "zivra"));
        for (const char* part : {"skin", "Language"})
            fs::copy(std::string(ZIVRA_SOURCE_DIR) + "/zivra/" + part, drives_.path('C', std::string("zivra/") + part),
                     fs::copy_options::recursive);
        Vessa::writeRegistryValue(Vessa::kSettingKey, L"AppPath", std::wstring(L"C:\\zivra\\"));
        const std::string id = std::to_string(kUser);
        fs::create_directories(drives_.path('C', "Users/me/AppData/Local/Zivra/UserData/" + id + "/" + id));
        Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::to_wstring(kUser));
        Vessa::setUserConfigValue(L"SETTINGS", L"Language", 2057);
        // A settings file the user's program wrote some time ago, as it is while lists are filled.
        const std::string config =
            drives_.path('C', "Users/me/AppData/Local/Zivra/UserData/" + id + "/" + id + "/Config.ini");
        const struct timeval earlier[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimes(config.c_str(), earlier);
        // The reading calls keep a file's reading only once the file has been still for two
        // seconds (its change time is now, from the line above): the lists are filled after that.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        CPaintManagerUI::SetResourcePath(L"C:\\zivra\\");
        manager_.SetSkinFolder(L"skin\\en\\");
        // The fonts of the page the rows live in.
        manager_.AddFont(10, L"WenQuanYi Micro Hei", 10, false, false, false, false);
        manager_.AddFont(12, L"WenQuanYi Micro Hei", 12, false, false, false, true);
    }
    CPaintManagerUI& manager() { return manager_; }

private:
    testkit::TempDrives drives_;
    testkit::TempDir registryDir_;
    testkit::ScopedEnv registry_;
    testkit::ScopedEnv localAppData_;
    CPaintManagerUI manager_;
};

Machine& machine() {
    static Machine m;
    return m;
}

// Records as a folder listing of the cache gives them: folders, pictures, documents of many
// kinds, some shared, some with links, some with versions, a few infected.
const std::vector<FILE_DIR_INFO>& records() {
    static const std::vector<FILE_DIR_INFO> all = [] {
        const wchar_t* kinds[] = {L"docx", L"xlsx", L"pdf", L"txt", L"jpg", L"png", L"zip", L"pptx", L"mp4", L"psd"};
        std::vector<FILE_DIR_INFO> rows;
        for (int i = 0; i < kRows; ++i) {
            FILE_DIR_INFO info;
            info.id = 100000 + i;
            info.type = i % 10 == 0 ? FILE_TYPE_DIR : FILE_TYPE_FILE;
            info.name = info.type == FILE_TYPE_DIR ? L"Folder " + std::to_wstring(i)
                                                   : L"Item " + std::to_wstring(i) + L"." + kinds[i % 10];
            info.size = 1024LL * (i % 5000 + 1);
            info.modifiedAt = 133570000000000000LL + i * 600000000LL;
            info.versions = 1 + i % 4;
            info.flags = (i % 5 == 0 ? FILE_DIR_INFO::FLAG_SHARE : 0) | (i % 7 == 0 ? FILE_DIR_INFO::FLAG_SHARELINK : 0);
            info.status = i % 100 == 99 ? 5 : 0;
            rows.push_back(info);
        }
        return rows;
    }();
    return all;
}

// Builds every row from the skin (read once), does the work, and frees the rows; false when the
// skin gave no row.
template <typename Fill>
bool buildOnce(Fill fill) {
    CPaintManagerUI& manager = machine().manager();
    myfilestest::RowFactory factory;
    CDialogBuilder builder;
    std::vector<Vessa::MyFilesListContainerElement*> rows;
    rows.reserve(kRows);
    // One fill of a list, as a page does it: the user's settings file is looked up once.
    Vessa::UserSettingsFill fillOfTheList;
    for (const FILE_DIR_INFO& info : records()) {
        CControlUI* built = rows.empty() ? builder.Create(L"myFileListItem.xml", nullptr, &factory, &manager)
                                         : builder.Create(&factory, &manager);
        auto* row = dynamic_cast<Vessa::MyFilesListContainerElement*>(built);
        if (row == nullptr) return false;
        fill(*row, info);
        rows.push_back(row);
    }
    benchmark::DoNotOptimize(rows.back());
    for (auto* row : rows) delete row;
    return true;
}

template <typename Fill>
void buildRows(benchmark::State& state, Fill fill) {
    for (auto _ : state) {
        if (!buildOnce(fill)) {
            state.SkipWithError("the row skin was not built");
            return;
        }
    }
}

void BM_FillFromRecords(benchmark::State& state) {
    buildRows(state, [](Vessa::MyFilesListContainerElement& row, const FILE_DIR_INFO& info) {
        row.setFileNode(info, nullptr);
        row.fillListItem(true);
    });
}

// The same controls with texts that need no working out.
void fillFixed(Vessa::MyFilesListContainerElement& row, const FILE_DIR_INFO& info) {
    static const std::wstring icon = L"C:\\zivra\\skin\\Image\\icon\\icon_doc.png";
    row.getFileNode().fileInfo = info;
    static_cast<CButtonUI*>(row.FindSubControl(L"myFile_icon"))->SetNormalImage(icon.c_str());
    CControlUI* name = row.FindSubControl(L"myFile_listName");
    name->SetText(info.name.c_str());
    name->SetToolTip(info.name.c_str());
    name->GetParent()->SetToolTip(info.name.c_str());
    CControlUI* version = row.FindSubControl(L"myFile_version");
    version->SetText(L"V2");
    version->SetVisible(true);
    row.FindSubControl(L"myFile_size")->SetText(L"1.5 MB");
    row.FindSubControl(L"myFile_size")->SetUserData(L"1536000");
    row.FindSubControl(L"myFile_ctime")->SetText(L"04/07/2024 10:00:00");
    row.FindSubControl(L"myFile_ctime")->SetUserData(L"133570000000000000");
    row.FindSubControl(L"myFile_isShare")->SetVisible(true);
    row.FindSubControl(L"myFile_isShareLink")->SetVisible(true);
    row.FindSubControl(L"myFile_listOperation")->SetFixedWidth(66);
}

void BM_FixedTexts(benchmark::State& state) { buildRows(state, fillFixed); }

// A few rounds each: one round of 10 000 rows is a second, and the machine is shared.
BENCHMARK(BM_FillFromRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FixedTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    machine();
    if (Vessa::SkinConfMgr::getInstance()->isUnknownExt(L"docx")) {
        std::fprintf(stderr, "the icon table of the install folder was not read\n");
        return 1;
    }
    // One round first, untimed: the first rows of a program grow its heap, which neither kind of
    // row should pay for.
    if (!buildOnce(fillFixed)) {
        std::fprintf(stderr, "the row skin was not built\n");
        return 1;
    }
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        // Speeds: the filled rows' speed over the plain rows' is the plain rows' time over theirs.
        reporter.printRatio("ratio myfiles_row_fill_vs_plain_rows: %.2f\n", "BM_FixedTexts", "BM_FillFromRecords");
    });
}
