#pragma once
// The one control factory of the main program: every window, row and sub-layout built from a skin
// asks it for the element classes the library does not know itself. It turns each of the
// program's 48 skin class names into a new control of the program's own class and answers null
// for every other name, which the library then treats as unknown. Names are compared whole and
// case-sensitive, in a fixed order.
#include "platform/dui/Dui.h"

namespace Vessa {

class DialogBuilderCallbackImpl : public DuiLib::IDialogBuilderCallback {
public:
    // The process-wide factory, made on the first call and kept until the program ends.
    static DialogBuilderCallbackImpl* getInstance();

    // A new control of the class listed for the name (the caller owns it), or null for an unknown
    // name or when memory runs out.
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    // The builder's second question: this factory looks at nothing and answers true.
    virtual bool acceptsControl(LPVOID unused);

private:
    DialogBuilderCallbackImpl() = default;
};

// One row of an item skin, built through the program's factory; null (the built control deleted)
// when the skin's root is not of the class Row.
template <class Row>
Row* buildSkinRow(const wchar_t* skin, DuiLib::CPaintManagerUI* manager) {
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* control =
        builder.Create(skin, L"", DialogBuilderCallbackImpl::getInstance(), manager);
    auto* row = dynamic_cast<Row*>(control);
    if (row == nullptr) delete control;
    return row;
}

}  // namespace Vessa
