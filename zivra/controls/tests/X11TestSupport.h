#pragma once
// The fixture of the controls' tests on a real X server in both languages: the X11 page fixture
// with the shipped skins and texts installed in the test's install folder (the setting key's
// "AppPath" pointing there), the language of the case, the Pango text metric, and where the
// screenshots go.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dui/X11Input.h"
#include "platform/dui/tests/X11PageTest.h"
#include "zivra/controls/tests/RowTestSupport.h"
#include "zivra/testkit/ProgramWindowTest.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace x11test {

using zivratest::kChinese;
using zivratest::kEnglish;

class ProgramX11Test : public duitest::X11PageTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        X11PageTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(dui::x11input::available());
        shipped_ = std::make_unique<rowtest::ShippedFiles>(
            [this](const std::string& file, const std::string& text) { writeFile(file, text); }, chinese());
        ASSERT_TRUE(shipped_->install(installFolder(), GetParam()));
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    void TearDown() override {
        X11PageTest::TearDown();
        shipped_.reset();
    }
    bool chinese() const { return GetParam() == kChinese; }
    // A point of the page's client area on the screen.
    POINT toScreen(POINT client) {
        ClientToScreen(frame->GetHWND(), &client);
        return client;
    }
    // Where a screenshot goes: ZIVRA_TEST_ARTEFACTS, else the working folder; the language's name
    // ends the file name (name_english.png, name_chinese.png).
    std::string artefact(const std::string& name) const {
        return zivratest::artefactPath(name + "_" + (chinese() ? "chinese" : "english") + ".png");
    }

private:
    std::unique_ptr<rowtest::ShippedFiles> shipped_;
};

using zivratest::languageName;

}  // namespace x11test
