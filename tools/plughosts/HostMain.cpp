// The plug-in hosts' program: one host a run, chosen by its first argument, driven by one command
// a line on standard input (see README.md):
//   zivra_plughost files|word|excel|powerpoint|other|mail [--language <LANGID>] [--mail <folder>]
// The first line it prints is "ok started=<role> pid=<pid>"; "quit" ends it with "ok bye".
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/com/Com.h"
#include "platform/dui/Bitmap.h"
#include "platform/dui/GdiPlus.h"
#include "platform/dui/MenuHandle.h"
#include "platform/dui/OlePicture.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/Surface.h"
#include "platform/hostinfo/Locale.h"
#include "platform/loader/Loader.h"
#include "platform/messages/Window.h"
#include "platform/win/Handle.h"
#include "tools/plughosts/FileManagerHost.h"
#include "tools/plughosts/HostObject.h"
#include "tools/plughosts/MailHost.h"
#include "tools/plughosts/OfficeHost.h"
#include "tools/plughosts/Registration.h"

namespace {

using namespace plughosts;

// Adds the figures to an answer passed by value, so that release can put them after those of
// leftObjects. Objects, sinks and made come from the host's ledger; the others are counts kept by
// the platform layers.
Answer counts(Answer answer) {
    answer.set("objects", static_cast<long long>(Ledger::get().liveCount()));
    answer.set("sinks", static_cast<long long>(Ledger::get().advisedSinks()));
    answer.set("handles", static_cast<long long>(zplat::openHandleCount()));
    answer.set("gdi", static_cast<long long>(dui::gdiObjectCount()));
    answer.set("icons", static_cast<long long>(dui::iconCount()));
    answer.set("menus", static_cast<long long>(dui::menuCount()));
    answer.set("pictures", static_cast<long long>(dui::olePictureCount()));
    answer.set("windows", static_cast<long long>(zplat::liveWindowCount()));
    answer.set("servers", static_cast<long long>(zplat::loadedServerCount()));
    answer.set("libraries", static_cast<long long>(zplat::loadedLibraryCount()));
    answer.set("made", static_cast<long long>(Ledger::get().madeCount()));
    return answer;
}

// Lists each live object as kind:references, separated by commas, and sums the references: kinds A
// with 1 and B with 2 give left "A:1,B:2" and refs 3. With nothing alive, left is empty and refs
// is 0.
Answer leftObjects(Answer answer) {
    const std::vector<Ledger::Left> left = Ledger::get().live();
    long long refs = 0;
    std::string kinds;
    for (const Ledger::Left& l : left) {
        refs += l.refs;
        kinds += (kinds.empty() ? "" : ",") + l.kind + ":" + std::to_string(l.refs);
    }
    return answer.set("refs", refs).set("left", kinds);
}

Answer registration(const Command& c) {
    const RegistrationRun run = runRegistration(c.wide(0), c.verb, c.wide(1));
    // Any non-negative HRESULT counts as success, so S_FALSE is still ok. The figures are set on
    // failure as well, which lets the caller see how far a failed run got.
    Answer answer = run.hr >= 0 ? Answer::ok() : Answer::error("failed");
    answer.hr("hr", run.hr).set("loadError", run.loadError);
    answer.set("userAdded", static_cast<long long>(run.userAdded))
        .set("userRemoved", static_cast<long long>(run.userRemoved));
    answer.set("machineAdded", static_cast<long long>(run.machineAdded));
    answer.set("machineRemoved", static_cast<long long>(run.machineRemoved));
    return answer;
}

Answer keyAnswer(const Command& c) {
    HKEY hive = hiveOf(c.arg(0));
    if (hive == nullptr) return Answer::error("no such hive");
    const std::wstring path = c.wide(1);
    Answer answer = Answer::ok().set("exists", keyExists(hive, path));
    // The value's fields appear only when a third argument is given, so an answer without hasValue
    // means that no value was asked for.
    if (c.count() > 2) {
        std::wstring value;
        DWORD type = 0;
        const std::wstring name = c.wide(2);
        // "@" is passed as a null name instead of as text, so a value literally named "@" cannot
        // be read here.
        const bool has = readValue(hive, path, name == L"@" ? nullptr : name.c_str(), value, &type);
        answer.set("hasValue", has).set("value", value).set("type", type);
    }
    answer.set("subkeys", static_cast<long long>(subkeyNames(hive, path).size()));
    answer.set("values", static_cast<long long>(valueNames(hive, path).size()));
    return answer;
}

// A plug-in's window on the host's thread by its class (the "window <class>" of where and
// snapshot): its painter, null when there is none.
DuiLib::CPaintManagerUI* managerOfClass(const std::wstring& className) {
    // The null title matches any title. The window found is then compared with this thread's
    // painters only, so a window that has no painter here gives null.
    HWND window = FindWindowW(className.c_str(), nullptr);
    if (window == nullptr) return nullptr;
    for (DuiLib::CPaintManagerUI* m : dui::managersOfThisThread())
        if (m->GetPaintWindow() == window) return m;
    return nullptr;
}

DuiLib::CPaintManagerUI* managerOf(HostFrame* frame) {
    // A frame object can outlive its window, so the handle is tested as well as the pointer;
    // callers get null in both cases and report "no window".
    return frame != nullptr && IsWindow(frame->GetHWND()) ? &frame->manager() : nullptr;
}

// The index-th control of that name in the window's tree order (rows of a list that share their
// controls' names).
struct NamedSearch {
    std::wstring name;
    // Matches still to be passed over; nthNamed counts it down during the search.
    long long left;
};
DuiLib::CControlUI* nthNamed(DuiLib::CControlUI* control, LPVOID data) {
    auto* search = static_cast<NamedSearch*>(data);
    if (control->GetName() != DuiLib::CDuiString(search->name.c_str())) return nullptr;
    // Returning null lets FindControl go on to the next control. With index 2, left is 2, 1 and 0
    // at the first three matches, and the third is returned.
    return search->left-- == 0 ? control : nullptr;
}

// index -1: the first control of the name.
Answer whereAnswer(DuiLib::CPaintManagerUI* manager, const wchar_t* name, long long index) {
    if (manager == nullptr || !IsWindow(manager->GetPaintWindow())) return Answer::error("no window");
    RECT window{};
    GetWindowRect(manager->GetPaintWindow(), &window);
    // Shown on the screen with a paint on it (as X tells; always 0 without a screen).
    dui::WindowSurface* surface = manager->GetSurface();
    const bool viewable = surface != nullptr && surface->isViewable() && surface->presentCount() > 0;
    // Without a name the answer is the window's own rectangle; the window verb uses this by
    // passing null.
    if (name == nullptr || *name == L'\0') {
        return Answer::ok()
            .set("x", window.left)
            .set("y", window.top)
            .set("width", window.right - window.left)
            .set("height", window.bottom - window.top)
            .set("viewable", viewable);
    }
    // DuiLib lays out controls while painting, so pending paints run before any position is read.
    // Otherwise a window that has just changed could report old rectangles.
    DuiLib::CPaintManagerUI::PaintPendingWindows();
    DuiLib::CControlUI* control = nullptr;
    if (index < 0) {
        control = manager->FindControl(name);
    } else if (manager->GetRoot() != nullptr) {
        NamedSearch search{name, index};
        // UIFIND_ALL filters nothing out, so hidden and disabled controls count towards the index
        // too.
        control = manager->GetRoot()->FindControl(&nthNamed, &search, UIFIND_ALL);
    }
    if (control == nullptr) return Answer::error("no such control");
    // GetPos is relative to the window, so its corner is added to give screen coordinates: a
    // window at 100,50 with a control at 10,20 gives x 110 and y 70. Width and height need no
    // shift.
    const RECT r = control->GetPos();
    return Answer::ok()
        .set("x", window.left + r.left)
        .set("y", window.top + r.top)
        .set("width", r.right - r.left)
        .set("height", r.bottom - r.top)
        .set("enabled", control->IsEnabled())
        .set("visible", control->IsVisible())
        .set("viewable", viewable)
        .set("text", control->GetText().str());
}

// The window as the screen shows it (its drawing where there is no screen).
bool grab(DuiLib::CPaintManagerUI* manager, dui::Picture* picture) {
    if (manager == nullptr || !IsWindow(manager->GetPaintWindow())) return false;
    // The whole window is invalidated and painted at once, so the picture shows its present state
    // and not the last paint.
    manager->Invalidate();
    DuiLib::CPaintManagerUI::PaintPendingWindows();
    dui::WindowSurface* surface = manager->GetSurface();
    if (surface == nullptr) return false;
    // When the screen cannot be grabbed, the surface's own drawing is used. An empty picture
    // counts as failure.
    if (!surface->grabScreen(picture)) *picture = surface->picture();
    return picture->width > 0;
}

// The window, with a popup of it (the open menu) drawn over it where the screen shows the popup.
Answer snapshotAnswer(DuiLib::CPaintManagerUI* manager, DuiLib::CPaintManagerUI* popup, const std::string& path) {
    dui::Picture picture;
    if (!grab(manager, &picture)) return Answer::error("no window");
    dui::Picture over;
    // A popup that is absent or cannot be grabbed is left out; the snapshot of the window is still
    // written.
    if (popup != nullptr && grab(popup, &over)) {
        RECT base{}, place{};
        GetWindowRect(manager->GetPaintWindow(), &base);
        GetWindowRect(popup->GetPaintWindow(), &place);
        for (int y = 0; y < over.height; ++y) {
            for (int x = 0; x < over.width; ++x) {
                // Moves a popup pixel into the window's picture by the distance between their
                // corners: with the window at 100,100 and the popup at 150,120, popup pixel 0,0
                // lands at 50,20. The popup may reach beyond the window, so pixels outside the
                // picture are skipped to keep the index below in range.
                const int tx = place.left - base.left + x, ty = place.top - base.top + y;
                if (tx < 0 || ty < 0 || tx >= picture.width || ty >= picture.height) continue;
                picture.pixels[static_cast<size_t>(ty) * picture.width + tx] = over.at(x, y);
            }
        }
    }
    if (!dui::writePngFile(picture, path)) return Answer::error("not written");
    return Answer::ok().set("width", picture.width).set("height", picture.height);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: zivra_plughost files|word|excel|powerpoint|other|mail [--language N] [--mail folder]\n");
        return 2;
    }
    const std::string role = argv[1];
    LANGID language = GetUserDefaultUILanguage();
    std::wstring mailFolder = L"C:\\mail";
    // Options are read as name and value pairs. A last name without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--language") == 0) language = static_cast<LANGID>(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--mail") == 0) mailFolder = decodeWide(argv[i + 1]);
    }
    // COM and GDI+ are started before any host is made and shut down only after the hosts are
    // gone.
    CoInitialize(nullptr);
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
    DuiLib::CPaintManagerUI::SetInstance(nullptr);

    std::unique_ptr<FileManagerHost> files;
    std::unique_ptr<OfficeHost> office;
    std::unique_ptr<MailHost> mail;
    OfficeRole officeRole = OfficeRole::Word;
    // Exactly one of the three pointers is set once this chain is passed. The command function
    // relies on that: its last line uses mail without testing it. officeRole has its real value
    // only after officeRoleOf has accepted the role.
    if (role == "files") {
        files.reset(new FileManagerHost(language));
    } else if (officeRoleOf(role, &officeRole)) {
        office.reset(new OfficeHost(officeRole, language));
    } else if (role == "mail") {
        mail.reset(new MailHost(language, mailFolder));
    } else {
        std::fprintf(stderr, "unknown role %s\n", role.c_str());
        return 2;
    }
    bool released = false;
    // The order of the tests is part of the protocol: the verbs tested before the released check
    // work for every role and still answer after a release, while those below it need a live host.
    CommandLoop loop([&](const Command& c, bool& quit) -> Answer {
        if (c.verb == "quit") {
            quit = true;
            return Answer::ok().set("bye", true);
        }
        if (c.verb == "register" || c.verb == "unregister" || c.verb == "install" || c.verb == "uninstall") {
            return registration(c);
        }
        if (c.verb == "key") return keyAnswer(c);
        if (c.verb == "counts") return counts(Answer::ok());
        if (c.verb == "objects") return leftObjects(Answer::ok());
        if (c.verb == "pump") {
            DuiLib::CPaintManagerUI::PaintPendingWindows();
            return Answer::ok();
        }
        if (c.verb == "release") {
            // The add-ins go first; sinks still advised then are the plug-ins'; then the host lets go
            // of its own objects, and what lives on is held by plug-ins.
            Answer answer = Answer::ok();
            if (office) office->stop();
            if (mail) mail->stop();
            answer.set("sinksLeft", static_cast<long long>(Ledger::get().advisedSinks()));
            if (office) office->dropApplication();
            if (mail) mail->dropApplication();
            if (files) answer.set("dataRefs", files->dataRefsLeft());
            // Unused servers are unloaded before counting, so the servers figure does not include
            // plug-ins that were ready to go.
            CoFreeUnusedLibraries();
            released = true;
            return counts(leftObjects(answer));
        }
        if (released) return Answer::error("released");
        if (c.verb == "window") {
            HostFrame* frame = nullptr;
            // If showWindow fails, frame stays null and the answer becomes "no window". The mail
            // host only switches its windows on here, so its answer has no rectangle.
            if (files && files->showWindow()) frame = files->window();
            if (office && office->showWindow()) frame = office->window();
            if (mail) {
                mail->setShowWindows(true);
                return Answer::ok().set("windows", true);
            }
            return whereAnswer(managerOf(frame), nullptr, -1);
        }
        if (c.verb == "where" || c.verb == "snapshot") {
            DuiLib::CPaintManagerUI* manager = nullptr;
            DuiLib::CPaintManagerUI* popup = nullptr;
            // Position of the control name (where) or of the PNG path (snapshot) among the
            // arguments. It is 0 for a plain window, 1 after "menu" or a mail window number, and 2
            // after "window" and a class: "where window C ok 1" has the name at 2 and the index at
            // 3.
            size_t nameAt = 0;
            if (files && c.arg(0) == "menu") {
                manager = managerOf(files->menuWindow());
                nameAt = 1;
            } else if (files && c.arg(0) == "window") {
                manager = managerOfClass(c.wide(1));
                nameAt = 2;
            } else if (files) {
                manager = managerOf(files->window());
                // Only the plain form for files passes a popup, so an open menu is drawn over the
                // window there, while "snapshot menu" shows the menu alone.
                popup = managerOf(files->menuWindow());
            }
            if (office) manager = managerOf(office->window());
            if (mail) {
                manager = managerOf(mail->window(static_cast<int>(c.number(0, 0))));
                nameAt = 1;
            }
            // A missing index becomes -1, meaning the first control of the name. The temporary
            // wide string lives until the call returns, so its c_str stays valid throughout.
            if (c.verb == "where") return whereAnswer(manager, c.wide(nameAt).c_str(), c.number(nameAt + 1, -1));
            return snapshotAnswer(manager, popup, c.arg(nameAt));
        }
        if (files) return files->handle(c);
        if (office) return office->handle(c);
        return mail->handle(c);
    });
    const int result =
        loop.run(Answer::ok().set("started", role).set("pid", static_cast<long long>(getpid())).line());
    // The hosts go first because they hold COM objects and windows. Then idle plug-in libraries
    // can be unloaded, and GDI+ and COM are closed last, when the hosts no longer use them.
    files.reset();
    office.reset();
    mail.reset();
    CoFreeUnusedLibraries();
    Gdiplus::GdiplusShutdown(gdiplus);
    CoUninitialize();
    return result;
}
