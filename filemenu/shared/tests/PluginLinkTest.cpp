// A library linked as a plug-in is, of the plug-ins' shared sources and the shaded row (the probe
// in support/LinkProbe.cpp), read as the dynamic loader reads it: it needs none of the system's
// own libraries (Common, the REST library, the backup and metadata libraries, the IPC server), and
// it exports none of the classes it carries (the client objects, the notice boxes, the row, the
// foundations' logging), so each plug-in keeps its own copy of them.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/testkit/TempDir.h"

namespace {

struct DynamicView {
    std::vector<std::string> needed;
    std::vector<std::string> exported;  // defined, global or weak, of default visibility
};

std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? text.get() : name;
}

// The 64-bit little-endian library's needed libraries and exported symbols; false when it is no
// such file.
bool readDynamic(const std::string& bytes, DynamicView* view) {
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) return false;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    if (header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > bytes.size())
        return false;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    auto stringAt = [&](const Elf64_Shdr& table, size_t offset) {
        return std::string(bytes.data() + table.sh_offset + offset);
    };
    for (int i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr& section = sections[i];
        const Elf64_Shdr& strings = sections[section.sh_link];
        if (section.sh_type == SHT_DYNAMIC) {
            const auto* entries = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + section.sh_offset);
            for (size_t e = 0; e < section.sh_size / sizeof(Elf64_Dyn); ++e)
                if (entries[e].d_tag == DT_NEEDED)
                    view->needed.push_back(stringAt(strings, entries[e].d_un.d_val));
        } else if (section.sh_type == SHT_DYNSYM) {
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + section.sh_offset);
            for (size_t s = 1; s < section.sh_size / sizeof(Elf64_Sym); ++s) {
                const Elf64_Sym& symbol = symbols[s];
                const int binding = ELF64_ST_BIND(symbol.st_info);
                if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                    ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT)
                    continue;
                view->exported.push_back(demangled(stringAt(strings, symbol.st_name).c_str()));
            }
        }
    }
    return true;
}

TEST(PluginLinkTest, APluginNeedsNoneOfTheSystemsLibrariesAndExportsNoneOfItsClasses) {
    DynamicView view;
    ASSERT_TRUE(readDynamic(testkit::readFile(PLUGIN_LINK_PROBE), &view)) << PLUGIN_LINK_PROBE;
    ASSERT_FALSE(view.needed.empty());
    for (const std::string& library : view.needed)
        for (const char* system : {"libCommon", "libcloudwire", "libfullsave", "libmetastore", "librelayhub",
                                   "libhostprobe", "libui_kit"})
            EXPECT_NE(library.rfind(system, 0), 0u) << "the plug-in needs " << library;
    bool probe = false;
    for (const std::string& symbol : view.exported) {
        probe = probe || symbol == "pluginLinkProbe";
        for (const char* carried : {"Vessa::", "plugin::", "SyncServiceClientWrapper",
                                    "CommonFileDailogThriftClient", "CShadeListContainerElement",
                                    "CLogAssist", "CInIHelper", "VessaThriftService::", "dui::RowShading"})
            EXPECT_EQ(symbol.find(carried), std::string::npos) << "exported: " << symbol;
    }
    EXPECT_TRUE(probe) << "the probe's own function is exported";
}

}  // namespace
