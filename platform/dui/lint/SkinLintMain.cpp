// dui_skinlint <root>...: lints the skins and language files of each install tree (the folder
// holding "skin" and "Language"); prints one line per finding and exits 1 when there are any.
#include <sys/stat.h>

#include <cstdio>

#include "platform/dui/lint/SkinLint.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <install tree>...\n", argv[0]);
        return 2;
    }
    size_t findings = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st {};
        if (::stat(argv[i], &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::printf("%s: no skins here yet\n", argv[i]);
            continue;
        }
        for (const dui::lint::Finding& f : dui::lint::lintTree(argv[i])) {
            std::printf("%s/%s\n", argv[i], dui::lint::format(f).c_str());
            ++findings;
        }
    }
    std::printf("%zu findings\n", findings);
    return findings == 0 ? 0 : 1;
}
