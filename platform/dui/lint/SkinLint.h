#pragma once
// The skin lint: checks every skin (*.xml below "skin\") and language file (*.ini below
// "Language\") of an install tree before any window is built from them. It flags
//   - XML that does not parse, and language files that are not ini text;
//   - elements that are neither the library's controls, the skin structure (Window, Font,
//     Default, Image, Menu, MenuElement) nor the program's own controls, and attributes that
//     the element's class does not take;
//   - images that do not exist (relative to the skin's folder, each part without case);
//   - font ids outside the Font block of the window skin (row and menu skins: outside every
//     Font block of the window skins beside them);
//   - control names used twice in one skin file;
//   - language keys a skin names ("%{key}" as a text or tooltip) that a language file of the
//     tree lacks in FRAMELANGUAGEINFO.
// The program's own controls are declared in "skin\controls.lint" beside the skins: one line per
// element, its name, the library class it extends and the attributes it adds
// ("RoundGif Control foreimage roundimage roundimageenable"). The names the program looks
// controls up by are declared in "skin\names.lint": a skin file (relative to "skin\") and the
// names it must hold ("ch/mainFrame.xml leftRegion_myfile myFile_list"); a name missing there
// is flagged.
#include <string>
#include <vector>

namespace dui {
namespace lint {

struct Finding {
    std::string file;  // relative to the root, with "/"
    int line;          // 0 when the finding is about the whole file
    std::string message;
};

// Lints the tree under root (the folder that holds "skin" and "Language").
std::vector<Finding> lintTree(const std::string& root);
std::string format(const Finding& finding);

}  // namespace lint
}  // namespace dui
