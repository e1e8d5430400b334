// The resource compiler of the build: reads a module's resource list and writes a source file that
// holds the resources and registers them with the loader when the module is loaded.
//
//   zivra_rc <resource list> <output source>
//
// A list has one resource a line: its name (a number or a word), its type and the file, quoted,
// relative to the list's folder:
//   208 BITMAP "res/upload.bmp"
//   202 ICON "res/button.ico"
//   201 XML "res/ribbon.xml"
// BITMAP keeps the file without its 14-byte file header (the DIB, as a bitmap resource holds it),
// ICON makes an icon group and one icon resource per image of the file; any other type word is a
// type named by that text and keeps the file's bytes. Empty lines and lines starting with "#" or
// "//" are skipped. Exit 0 on success, 1 with a message on the first fault.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Resource {
    bool typeIsNumber = false;
    unsigned typeNumber = 0;
    std::string typeText;
    bool nameIsNumber = false;
    unsigned nameNumber = 0;
    std::string nameText;
    std::vector<unsigned char> data;
};

bool fail(const std::string& what) {
    std::cerr << "zivra_rc: " << what << "\n";
    return false;
}

bool readFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool isNumber(const std::string& s) {
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return std::stoul(s) <= 0xFFFF;
}

unsigned read16(const std::vector<unsigned char>& d, size_t at) { return d[at] | (d[at + 1] << 8); }
uint32_t read32(const std::vector<unsigned char>& d, size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t(d[at + 3]) << 24);
}

// An icon file as a group and its images; image names count up from nextIcon.
bool splitIcon(const std::vector<unsigned char>& file, Resource group, unsigned& nextIcon,
               std::vector<Resource>& out) {
    if (file.size() < 6 || read16(file, 0) != 0 || read16(file, 2) != 1) return fail("not an icon file");
    const unsigned count = read16(file, 4);
    if (count == 0 || file.size() < 6 + 16u * count) return fail("icon file cut short");
    group.typeIsNumber = true;
    group.typeNumber = 14;
    group.data.assign(file.begin(), file.begin() + 6);
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = 6 + 16u * i;
        const uint32_t size = read32(file, entry + 8);
        const uint32_t offset = read32(file, entry + 12);
        if (offset > file.size() || size > file.size() - offset) return fail("icon image outside the file");
        Resource image;
        image.typeIsNumber = true;
        image.typeNumber = 3;
        image.nameIsNumber = true;
        image.nameNumber = nextIcon++;
        image.data.assign(file.begin() + offset, file.begin() + offset + size);
        // The group's entry: the file's first 12 bytes, then the image's number.
        group.data.insert(group.data.end(), file.begin() + entry, file.begin() + entry + 12);
        group.data.push_back(static_cast<unsigned char>(image.nameNumber & 0xFF));
        group.data.push_back(static_cast<unsigned char>(image.nameNumber >> 8));
        out.push_back(image);
    }
    out.push_back(group);
    return true;
}

std::string wideLiteral(const std::string& text) {
    std::string out = "L\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zivra_rc <resource list> <output source>\n";
        return 1;
    }
    const std::string list = argv[1];
    const size_t slash = list.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : list.substr(0, slash);
    std::ifstream in(list);
    if (!in) return fail("cannot read " + list), 1;
    std::vector<Resource> resources;
    unsigned nextIcon = 1;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#' || line.compare(first, 2, "//") == 0) continue;
        std::istringstream words(line);
        std::string name, type;
        words >> name >> type;
        const size_t open = line.find('"');
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (name.empty() || type.empty() || close == std::string::npos)
            return fail(list + ":" + std::to_string(number) + ": expected <name> <type> \"<file>\""), 1;
        const std::string file = line.substr(open + 1, close - open - 1);
        const std::string path = file.size() > 0 && file[0] == '/' ? file : folder + "/" + file;
        std::vector<unsigned char> bytes;
        if (!readFile(path, bytes)) return fail("cannot read " + path), 1;
        Resource r;
        r.nameIsNumber = isNumber(name);
        if (r.nameIsNumber) r.nameNumber = static_cast<unsigned>(std::stoul(name));
        else r.nameText = name;
        if (type == "BITMAP") {
            if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return fail(path + ": not a bitmap"), 1;
            r.typeIsNumber = true;
            r.typeNumber = 2;
            r.data.assign(bytes.begin() + 14, bytes.end());
            resources.push_back(r);
        } else if (type == "ICON") {
            if (!splitIcon(bytes, r, nextIcon, resources)) return fail(path), 1;
        } else {
            r.typeText = type;
            r.data = bytes;
            resources.push_back(r);
        }
    }
    std::ofstream out(argv[2]);
    if (!out) return fail(std::string("cannot write ") + argv[2]), 1;
    out << "// Made by zivra_rc from " << list << "; do not edit.\n";
    out << "#include \"platform/loader/Resources.h\"\n\nnamespace {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        out << "const unsigned char resource" << i << "[] = {";
        const std::vector<unsigned char>& d = resources[i].data;
        for (size_t b = 0; b < d.size(); ++b) out << (b % 20 == 0 ? "\n    " : "") << unsigned(d[b]) << ",";
        if (d.empty()) out << "0";
        out << "\n};\n";
    }
    out << "const zplat::ResourceEntry entries[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        out << "    {" << (r.typeIsNumber ? r.typeNumber : 0) << ", "
            << (r.typeIsNumber ? std::string("nullptr") : wideLiteral(r.typeText)) << ", "
            << (r.nameIsNumber ? r.nameNumber : 0) << ", "
            << (r.nameIsNumber ? std::string("nullptr") : wideLiteral(r.nameText)) << ", resource" << i << ", "
            << r.data.size() << "},\n";
    }
    if (resources.empty()) out << "    {0, nullptr, 0, nullptr, nullptr, 0},\n";
    out << "};\n";
    out << "struct Registration {\n"
        << "    Registration() { zplat::registerModuleResources(entries, " << resources.size() << "); }\n"
        << "    ~Registration() { zplat::unregisterModuleResources(entries); }\n"
        << "} registration;\n}  // namespace\n";
    return out ? 0 : 1;
}
