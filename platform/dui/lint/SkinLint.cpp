/*
 * Reads an install tree from disk and returns what is wrong with its skins and language files as
 * findings of file, line and message. lintTree lists the files once and then fills one Lint object
 * in a fixed order: language keys, declared controls, declared names and the Font ids of the
 * window skins. The skins themselves come last, because checkSkin and checkElement look things up
 * in all of these. Which attributes an element takes is decided from string sets linked by base
 * class names, so no control is ever built here. A broken file becomes a finding and the run goes
 * on with the next one.
 */
#include "platform/dui/lint/SkinLint.h"

#include <dirent.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/dui/ImageString.h"
#include "platform/text/Text.h"

namespace dui {
namespace lint {

namespace {

// ---- what the library's elements take ----

const std::set<std::string> kControl = {"name",       "pos",       "padding",     "bkcolor",
                                        "bkcolor1",   "bkcolor2",  "bordercolor", "focusbordercolor",
                                        "bordersize", "bkimage",   "width",       "height",
                                        "minwidth",   "minheight", "maxwidth",    "maxheight",
                                        "text",       "tooltip",   "userdata",    "enabled",
                                        "mouse",      "keyboard",  "visible",     "float",
                                        "menu",       "menufile",  "droptarget",  "font",
                                        "size"};
const std::set<std::string> kLabel = {"align",       "valign",    "endellipsis",
                                      "multiline",   "textcolor", "disabledtextcolor",
                                      "textpadding", "showhtml"};
const std::set<std::string> kButton = {"normalimage",     "hotimage",        "pushedimage",
                                       "focusedimage",    "disabledimage",   "hottextcolor",
                                       "pushedtextcolor", "focusedtextcolor"};
const std::set<std::string> kOption = {"group", "selected", "selectedimage", "selectedhotimage",
                                       "selectedtextcolor"};
const std::set<std::string> kContainer = {"inset",      "childpadding", "mousechild",
                                          "vscrollbar", "hscrollbar",   "scrollstepsize"};
// The row look a list or combo hands its elements.
const std::set<std::string> kListInfo = {
    "itemfont",          "itemtextpadding",       "itemshowhtml",       "itemalign",
    "itemtextcolor",     "itembkcolor",           "itemselectedtextcolor", "itemselectedbkcolor",
    "itemhottextcolor",  "itemhotbkcolor",        "itemdisabledtextcolor", "itemdisabledbkcolor",
    "itemlinecolor"};

// The first set is taken by value, so the union is built in a copy and kListInfo stays as it is
// for the next caller. List and Combo both need the row look but have no base that could hold it
// for them.
std::set<std::string> with(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// One node of the class chain that takes() climbs. A base has to be a key of the same map, since
// the climb gives up with false at a name it cannot find.
struct ElementInfo {
    std::string base;  // the class whose attributes it also takes ("" for none)
    // Only what this class adds; inherited attributes are found through base and need not be
    // repeated.
    std::set<std::string> own;
};

// Returned by value because every Lint keeps a map of its own and adds the tree's declared
// controls to it. A CheckBox, for example, adds nothing itself but takes "group" from Option,
// "hotimage" from Button, "align" from Label and "bkcolor" from Control.
std::map<std::string, ElementInfo> libraryElements() {
    return {
        {"Control", {"", kControl}},
        {"Label", {"Control", kLabel}},
        {"Text", {"Label", {}}},
        {"Button", {"Label", kButton}},
        {"Option", {"Button", kOption}},
        {"CheckBox", {"Option", {}}},
        {"Progress", {"Label", {"hor", "min", "max", "value", "foreimage"}}},
        {"ScrollBar", {"Control", {"hor", "range", "value", "linesize", "trackcolor", "thumbcolor"}}},
        {"DateTime", {"Label", {}}},
        {"Edit",
         {"Label", {"maxchar", "readonly", "password", "passwordchar", "numberonly", "nativebkcolor"}}},
        {"Container", {"Control", kContainer}},
        {"VerticalLayout", {"Container", {}}},
        {"HorizontalLayout", {"Container", {}}},
        {"TabLayout", {"Container", {"selectedid"}}},
        {"TileLayout", {"Container", {"itemsize", "columns"}}},
        {"ChildLayout", {"Container", {"xmlfile"}}},
        {"WebBrowser", {"Container", {"url"}}},
        {"List",
         {"VerticalLayout", with(kListInfo, {"header", "multiselect", "encloseselect", "mousemovemode"})}},
        {"ListHeader", {"HorizontalLayout", {}}},
        {"ListHeaderItem", {"Button", {}}},
        {"ListElement", {"Control", {}}},
        {"ListLabelElement", {"ListElement", {}}},
        {"ListContainerElement", {"HorizontalLayout", {}}},
        {"Combo", {"Container", with(kListInfo, {"textpadding", "textcolor", "dropboxsize"})}},
        {"TreeView", {"List", {"itemexpandonclick"}}},
        {"TreeNode", {"ListContainerElement", {"folderattr", "checkboxattr", "itemattr", "expand"}}},
        {"RichEdit",
         {"Container",
          {"maxchar", "limit", "wantreturn", "wantctrlreturn", "readonly", "textcolor", "textpadding"}}},
        {"NotifyIcon", {"Control", {"checkboxtitleresource", "checkboxtitlesystem"}}},
    };
}

// For these attributes a non-empty value is parsed as an image string and its file looked up on
// disk. Being listed here does not make an attribute known: "icon" and "roundimage" belong to no
// library class above, so they count only for controls that declare them.
const std::set<std::string> kImageAttributes = {
    "bkimage",       "normalimage",      "hotimage",  "pushedimage", "focusedimage",     "disabledimage",
    "selectedimage", "selectedhotimage", "foreimage", "roundimage",  "roundimageenable", "icon"};

// The skin structure and what its elements take.
const std::map<std::string, std::set<std::string>> kStructure = {
    {"Window",
     {"size", "caption", "sizebox", "mininfo", "maxinfo", "showshadow", "roundcorner", "bktrans", "trans"}},
    {"Font", {"id", "name", "size", "bold", "italic", "underline", "default"}},
    {"Default", {"name", "value"}},
    {"Image", {"name", "restype", "mask"}},
    {"Menu", {}},
};

// ---- files ----

bool isFolder(const std::string& p) {
    // A failed stat reads as "no folder", and links are followed, so a link to a folder counts as
    // one.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool isFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 would be where char is signed. In the C locale those
// bytes come back unchanged, so UTF-8 text keeps its letters outside A to Z.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only s is lowered, so tail has to be given in lower case: "Main.XML" ends with ".xml", but
// nothing ends with ".XML".
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// Appends the path of each entry that is not a folder, relative to the first folder and with "/".
// The relative part grows with the recursion: "", then "skin", then "skin/ch".
void walk(const std::string& folder, const std::string& relative, std::vector<std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened adds nothing and is not reported.
    if (!dir) return;
    // All names are gathered and the handle is closed before going deeper, so the depth of the
    // tree does not add up open handles.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    // readdir promises no order; sorting keeps the findings the same from run to run and fixes the
    // order in which several declaration files are read.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string full = folder + "/" + n, rel = relative.empty() ? n : relative + "/" + n;
        if (isFolder(full))
            walk(full, rel, out);
        else
            out.push_back(rel);
    }
}

// A path below root given in Windows form relative to a folder, each part matched without case.
bool existsWithoutCase(const std::string& root, const std::string& folderRel,
                       const std::string& windowsPath) {
    std::vector<std::string> parts;
    std::string start = folderRel;
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    // The path is first resolved as text and only then looked for on disk. From "skin/ch", the
    // picture "..\img\a.png" gives the parts skin, ch, .., img, a.png and leaves skin, img, a.png
    // on the stack.
    std::stringstream all(start + "/" + path);
    std::string part;
    std::vector<std::string> stack;
    while (std::getline(all, part, '/')) {
        // Dropping empty parts also takes care of doubled separators and of a leading one, so
        // "\a.png" is still relative to the folder.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (stack.empty()) return false;  // never above the tree
            stack.pop_back();
            continue;
        }
        stack.push_back(part);
    }
    std::string at = root;
    // Each part is matched against the real listing, and the name found there, not the one asked
    // for, continues the path.
    for (const std::string& p : stack) {
        DIR* dir = ::opendir(at.c_str());
        if (!dir) return false;
        std::string found;
        while (dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            // An exact match replaces a match that differs in case, while a match without case is
            // taken only as long as nothing was found. The result therefore prefers the exact name
            // whatever order readdir gives.
            if (n == p || (found.empty() && lower(n) == lower(p))) found = n;
        }
        ::closedir(dir);
        if (found.empty()) return false;
        at += "/" + found;
    }
    // The last part has to be a regular file. With an empty stack this is the root folder itself
    // and so false.
    return isFile(at);
}

// Binary mode keeps the bytes as they are, which the UTF-16 reading below depends on. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An ini file's sections and keys (UTF-8, or UTF-16LE with its mark).
bool readIni(const std::string& path, std::map<std::string, std::set<std::string>>& sections) {
    std::string bytes = readAll(path);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        // Starts behind the two mark bytes and puts the low byte first: 0x41 0x00 becomes U+0041.
        // A single byte left over at the end is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        bytes = zplat::utf16ToUtf8(units);
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes = bytes.substr(3);
    }
    // Checked after the conversion, so both encodings pass the same test before lines are cut.
    if (!zplat::isValidUtf8(bytes)) return false;
    std::stringstream in(bytes);
    std::string line, section;
    while (std::getline(in, line)) {
        // getline splits at "\n" only, so the "\r" of a Windows line end has to go by hand.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') continue;
        if (line[first] == '[') {
            const size_t close = line.find(']', first);
            // A section header without its bracket rejects the whole file; lintTree then reports
            // it as no ini text.
            if (close == std::string::npos) return false;
            // Sections and keys are stored in lower case, and whoever looks them up has to lower
            // the name first: "[FRAMELANGUAGEINFO]" is found as "framelanguageinfo".
            section = lower(line.substr(first + 1, close - first - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Cut from the first non-blank to the "=", then trimmed at the end: "  Ok = Yes" is stored
        // as "ok". The value is not kept, only the presence of the key matters. Keys before the
        // first header go into the section with the empty name.
        std::string key = line.substr(first, eq - first);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        sections[section].insert(lower(key));
    }
    return true;
}

// The skin folder of a language ("skin/ch") that window skins name their pictures from, whatever
// subfolder the file itself is in.
std::string skinFolderOf(const std::string& rel) {
    const size_t first = rel.find('/');
    const size_t second = first == std::string::npos ? std::string::npos : rel.find('/', first + 1);
    // "skin/ch/list/row.xml" gives "skin/ch", "skin/a.xml" gives "skin", and a path without a
    // folder gives "".
    if (second == std::string::npos) return rel.substr(0, first == std::string::npos ? 0 : first);
    return rel.substr(0, second);
}

// The state of one run over one tree. The maps have to be complete before the first checkSkin,
// because a skin is checked against whatever they hold at that moment.
struct Lint {
    std::string root;
    // A copy for this run; readCustom adds the tree's own controls to it.
    std::map<std::string, ElementInfo> elements = libraryElements();
    // In the order they were added; nothing sorts or merges them later.
    std::vector<Finding> findings;
    // Language file -> its keys of FRAMELANGUAGEINFO.
    std::map<std::string, std::set<std::string>> languageKeys;
    // Skin file -> the names the program looks up in it (and where that was declared).
    std::map<std::string, std::vector<std::pair<std::string, int>>> requiredNames;
    std::string namesFile;

    // Each line holds a skin file and then the names it must contain. They are only collected
    // here; checkSkin compares them once it has seen all names of that skin.
    void readNames(const std::string& rel) {
        namesFile = rel;
        std::stringstream in(readAll(root + "/" + rel));
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::stringstream words(line);
            std::string file, name;
            // Blank lines and lines starting with "#" count for the line number but declare
            // nothing.
            if (!(words >> file) || file[0] == '#') continue;
            // Skin paths are relative to the folder of the names file: "ch/mainFrame.xml" in
            // "skin/names.lint" becomes "skin/ch/mainFrame.xml". checkSkin finds the entry by this
            // exact string, so case and slashes have to agree with the walked path.
            const std::string skin = rel.substr(0, rel.rfind('/') + 1) + file;
            if (!isFile(root + "/" + skin)) add(rel, number, "no skin file " + file);
            while (words >> name) requiredNames[skin].push_back({name, number});
        }
    }

    void add(const std::string& file, int line, const std::string& message) {
        findings.push_back(Finding{file, line, message});
    }

    // Climbs from the element through its bases until one of them owns the attribute. For "align"
    // on a CheckBox it passes CheckBox, Option and Button and answers true at Label.
    bool takes(const std::string& element, const std::string& attribute) const {
        for (std::string at = element; !at.empty();) {
            auto it = elements.find(at);
            if (it == elements.end()) return false;
            if (it->second.own.count(attribute)) return true;
            at = it->second.base;
        }
        return false;
    }

    void readCustom(const std::string& rel) {
        std::stringstream in(readAll(root + "/" + rel));
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::stringstream words(line);
            std::string name, base, attribute;
            if (!(words >> name) || name[0] == '#') continue;
            // The base has to be known already, so a control that extends another declared control
            // must stand below it.
            if (!(words >> base) || (!elements.count(base))) {
                add(rel, number, "the control " + name + " names no library class to extend");
                continue;
            }
            ElementInfo info{base, {}};
            while (words >> attribute) info.own.insert(attribute);
            // Assigned rather than inserted, so a later line with the same name replaces the
            // earlier one.
            elements[name] = info;
        }
    }

    // Checks one skin file. folderFonts is used only when the file is not a window skin, since
    // such a file has no Font block of its own to go by.
    void checkSkin(const std::string& rel, const std::set<int>& folderFonts) {
        TiXmlDocument document;
        const std::string text = readAll(root + "/" + rel);
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (document.Error()) {
            // After a parse error the tree may be incomplete, so nothing else is checked; further
            // findings would only follow from this one.
            add(rel, document.ErrorRow(), std::string("malformed XML: ") + document.ErrorDesc());
            return;
        }
        const TiXmlElement* top = document.RootElement();
        if (!top) {
            add(rel, 0, "no element");
            return;
        }
        const std::string folder = rel.substr(0, rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/'));
        std::set<int> fonts;
        const bool window = std::string(top->Value()) == "Window";
        if (window) {
            for (const TiXmlElement* f = top->FirstChildElement("Font"); f;
                 f = f->NextSiblingElement("Font")) {
                int id = 0;
                // An id that is missing or not a number is left out, so a control using it is
                // flagged later.
                if (f->QueryIntAttribute("id", &id) == TIXML_SUCCESS) fonts.insert(id);
            }
        } else {
            fonts = folderFonts;
        }
        // Control name to the line of its first use, for this file alone. The whole recursion
        // shares it, which finds duplicates across branches and leaves the full list for the
        // required names below.
        std::map<std::string, int> names;
        checkElement(rel, folder, top, fonts, names, 0);
        auto required = requiredNames.find(rel);
        if (required != requiredNames.end())
            for (const auto& name : required->second)
                if (!names.count(name.first))
                    add(rel, 0,
                        "no control named " + name.first + " (looked up by the program, " + namesFile + ":" +
                            std::to_string(name.second) + ")");
    }

    // Checks one element and then its children. fonts holds the ids valid for the whole file, and
    // names is filled on the way.
    void checkElement(const std::string& rel, const std::string& folder, const TiXmlElement* e,
                      const std::set<int>& fonts, std::map<std::string, int>& names, int depth) {
        const std::string name = e->Value();
        const bool structure = kStructure.count(name) != 0;
        const bool menuElement = name == "MenuElement";
        if (!structure && !menuElement && !elements.count(name)) {
            add(rel, e->Row(), "unknown element <" + name + ">");
            return;  // its attributes and children mean nothing without it
        }
        // The element's kind picks the set that decides: structure elements have a fixed list, a
        // MenuElement takes what an Option takes plus its id, and everything else goes through the
        // class chain.
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            const std::string an = a->Name(), av = a->Value();
            bool known;
            if (structure)
                known = kStructure.at(name).count(an) != 0;
            else if (menuElement)
                known = an == "id" || an == "text" || takes("Option", an);
            else
                known = takes(name, an);
            // An unknown attribute gives this one finding; its value is not looked at as well.
            if (!known) {
                add(rel, a->Row(), "unknown attribute " + an + " of <" + name + ">");
                continue;
            }
            // The checks below are about controls. Without this stop the name of a Font or Default
            // would count as a control name and could be reported as a duplicate.
            if (structure) continue;
            if (kImageAttributes.count(an) && !av.empty()) {
                // The file part is tried relative to the skin's own folder first and then to its
                // language folder. For "skin/ch/list/row.xml" these are "skin/ch/list" and
                // "skin/ch"; one hit is enough.
                ImageString image;
                if (!parseImageString(zplat::utf8ToWide(av), &image) || image.file.empty())
                    add(rel, a->Row(), "image " + an + " of <" + name + "> cannot be read: " + av);
                else if (!existsWithoutCase(root, folder, zplat::wideToUtf8(image.file)) &&
                         !existsWithoutCase(root, skinFolderOf(rel), zplat::wideToUtf8(image.file)))
                    add(rel, a->Row(), "missing image " + zplat::wideToUtf8(image.file));
            }
            if ((an == "font" || an == "itemfont") && !fonts.empty()) {
                char* end = nullptr;
                // With no digits to read, end stays at the start and the value is flagged. With
                // the ids 0 and 1 in fonts, "1" passes and "2" is a finding.
                const long id = std::strtol(av.c_str(), &end, 10);
                if (end == av.c_str() || !fonts.count(static_cast<int>(id)))
                    add(rel, a->Row(), "font " + av + " of <" + name + "> is not in the Font block");
            } else if ((an == "font" || an == "itemfont") && fonts.empty()) {
                // No ids at all: either a window skin without usable Font elements, or another
                // skin in a folder where no window skin has any.
                add(rel, a->Row(), "font " + av + " of <" + name + "> but no Font block");
            }
            if (an == "name" && !av.empty()) {
                // The first use stays in the map, so a third use is also reported against the
                // first line and not the second.
                auto seen = names.find(av);
                if (seen != names.end())
                    add(rel, a->Row(),
                        "control name " + av + " used twice (first on line " + std::to_string(seen->second) +
                            ")");
                else
                    names[av] = a->Row();
            }
            if ((an == "text" || an == "tooltip") && av.size() > 3 && av.compare(0, 2, "%{") == 0 &&
                av.back() == '}') {
                // "%{ok}" has 5 characters, and substr(2, 2) leaves "ok". The size test above
                // keeps out "%{}", which has no key. The key is lowered because readIni stored it
                // so, and each language file lacking it gives its own finding.
                const std::string key = lower(av.substr(2, av.size() - 3));
                for (const auto& language : languageKeys)
                    if (!language.second.count(key))
                        add(rel, a->Row(),
                            "language key " + av.substr(2, av.size() - 3) + " is missing from " +
                                language.first);
            }
        }
        // The root has depth 0. An element at depth 257 has had its own attributes checked but its
        // children are left out, which bounds this recursion.
        if (depth > 256) {
            add(rel, e->Row(), "nested deeper than 256 levels");
            return;
        }
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            checkElement(rel, folder, c, fonts, names, depth + 1);
    }
};

}  // namespace

// The order of the passes matters: each one fills something that the skin pass at the end reads.
std::vector<Finding> lintTree(const std::string& root) {
    Lint lint;
    lint.root = root;
    std::vector<std::string> files;
    walk(root, "", files);
    // Language files first: skins are checked against their keys.
    for (const std::string& f : files) {
        // rfind with position 0 is a "starts with" test. Since the path is lowered first,
        // "Language/" and "language/" both count.
        if (lower(f).rfind("language/", 0) != 0 || !endsWith(f, ".ini")) continue;
        std::map<std::string, std::set<std::string>> sections;
        if (!readIni(root + "/" + f, sections)) {
            lint.add(f, 0, "not an ini file of UTF-8 or UTF-16 text");
            continue;
        }
        // The file name alone decides whether the keys are kept. A kept file without the
        // FRAMELANGUAGEINFO section gets an empty set, so every key a skin names is reported as
        // missing from it.
        const std::string base = lower(f.substr(f.rfind('/') + 1));
        // Only the UI texts (not the message or error files) hold the controls' keys.
        if (base.find("msg") == std::string::npos && base.find("error") == std::string::npos)
            lint.languageKeys[f] = sections["framelanguageinfo"];
    }
    // Declared controls have to be known before any skin is checked, or their elements would be
    // flagged as unknown.
    for (const std::string& f : files)
        if (lower(f).rfind("skin/", 0) == 0 && endsWith(f, "controls.lint")) lint.readCustom(f);
    for (const std::string& f : files)
        if (lower(f).rfind("skin/", 0) == 0 && endsWith(f, "names.lint")) lint.readNames(f);
    // The Font ids of every window skin of a folder, for the row and menu skins there.
    std::map<std::string, std::set<int>> folderFonts;
    // A pass of its own, because a row skin can sort before the window skin whose fonts it uses:
    // "list.xml" is checked before "main.xml".
    for (const std::string& f : files) {
        if (lower(f).rfind("skin/", 0) != 0 || !endsWith(f, ".xml")) continue;
        TiXmlDocument d;
        const std::string text = readAll(root + "/" + f);
        d.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        // A file that does not parse is passed over silently here; checkSkin parses it again and
        // reports the error once.
        const TiXmlElement* top = d.Error() ? nullptr : d.RootElement();
        if (!top || std::string(top->Value()) != "Window") continue;
        const std::string folder = f.substr(0, f.rfind('/'));
        for (const TiXmlElement* font = top->FirstChildElement("Font"); font;
             font = font->NextSiblingElement("Font")) {
            int id = 0;
            // Ids from several window skins in one folder are joined, so a row skin may use a font
            // of any of them.
            if (font->QueryIntAttribute("id", &id) == TIXML_SUCCESS) folderFonts[folder].insert(id);
        }
    }
    // A folder without a window skin gets an empty set here, which checkElement reports as "no
    // Font block".
    for (const std::string& f : files)
        if (lower(f).rfind("skin/", 0) == 0 && endsWith(f, ".xml"))
            lint.checkSkin(f, folderFonts[f.substr(0, f.rfind('/'))]);
    return lint.findings;
}

std::string format(const Finding& finding) {
    return finding.file + ":" + std::to_string(finding.line) + ": " + finding.message;
}

}  // namespace lint
}  // namespace dui
