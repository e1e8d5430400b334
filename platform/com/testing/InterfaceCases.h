#pragma once
// A table of interface questions to COM objects of our own, and the answers each must give: an
// interface it has hands out the object itself with one reference more for the caller, one it
// lacks leaves no pointer behind, and no place for the answer is E_POINTER.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/Com.h"

namespace comtest {

struct InterfaceCase {
    const char* what;
    IUnknown* object;
    const IID* iid;
    HRESULT answer;
};

inline void expectInterfaceAnswers(const std::vector<InterfaceCase>& cases) {
    for (const InterfaceCase& c : cases) {
        int stale = 0;
        void* out = &stale;
        EXPECT_EQ(c.object->QueryInterface(*c.iid, &out), c.answer) << c.what;
        if (c.answer == S_OK) {
            // One object behind each of its interfaces, with a reference more for the caller.
            EXPECT_EQ(out, static_cast<void*>(c.object)) << c.what;
            if (out == static_cast<void*>(c.object)) {
                EXPECT_EQ(c.object->Release(), 1u) << c.what;
            }
        } else {
            EXPECT_EQ(out, nullptr) << c.what << ": a refused interface leaves no pointer behind";
        }
        EXPECT_EQ(c.object->QueryInterface(*c.iid, nullptr), E_POINTER) << c.what;
    }
}

}  // namespace comtest
