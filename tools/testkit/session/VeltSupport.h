#pragma once
// What the classified-file tests set up: a variant of the test check library in the install
// folder, the other product's registry value and program, and the library's own counters.
#include <string>

namespace sessiontest {

struct ScrutinStats {
    int environments = 0;  // SetCheckEnv calls
    int checks = 0;        // CheckFile calls
    int releases = 0;      // ReleaseMemory calls
    int outstanding = 0;   // results not given back
};

class VeltSetup {
public:
    // root: the folder behind C: (the install folder is its "install").
    explicit VeltSetup(const std::string& root) : root_(root) {}

    // Copies testlibs/scrutin-<variant>/Scrutin.dll into the install folder with the mode.
    bool installLibrary(const std::string& variant, unsigned mode = 0755);
    bool removeLibrary();
    // The registry value naming C:\plinth, and its program when asked.
    bool installProduct(bool withProgram);
    void removeProduct();
    // The counters of the library as loaded now (zeros when it cannot be loaded).
    ScrutinStats stats();

private:
    std::string root_;
};

}  // namespace sessiontest
