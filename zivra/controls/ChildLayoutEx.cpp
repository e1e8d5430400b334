/*
 * Remembers the skin file name when the attribute arrives and builds the file only in Init, where
 * the paint manager is passed to the builder; with no file name Init leaves the children
 * untouched.
 */
#include "zivra/controls/ChildLayoutEx.h"

#include <cwchar>

namespace Vessa {

using namespace DuiLib;

ChildLayoutEx::ChildLayoutEx(IDialogBuilderCallback* factory) : factory_(factory) {}

ChildLayoutEx::~ChildLayoutEx() = default;

void ChildLayoutEx::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && pstrValue && std::wcscmp(pstrName, _T("xmlfile")) == 0) skinFile_ = pstrValue;
    CChildLayoutUI::SetAttribute(pstrName, pstrValue);
}

void ChildLayoutEx::Init() {
    if (skinFile_.IsEmpty()) return;
    CDialogBuilder builder;
    CControlUI* child = builder.Create(skinFile_.GetData(), nullptr, factory_, GetManager(), nullptr);
    if (child)
        Add(child);
    else
        RemoveAll();
}

}  // namespace Vessa
