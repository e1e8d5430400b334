#pragma once
// The fixture of the controls' tests on a real X server in both languages: the X11 page fixture
// with the shipped skins and texts installed in the test's install folder (the setting key's
// "AppPath" pointing there), the language of the case, the Pango text metric, and where the
// screenshots go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dui/X11Input.h"
#include "platform/dui/tests/X11PageTest.h"
#include "zivra/controls/tests/RowTestSupport.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace x11test {

constexpr int kChinese = 2052;
constexpr int kEnglish = 2057;

class ProgramX11Test : public duitest::X11PageTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        X11PageTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(dui::x11input::available());
        shipped_ = std::make_unique<rowtest::ShippedFiles>(
            [this](const std::string& file, const std::string& text) { writeFile(file, text); }, chinese());
        ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"AppPath", installFolder()));
        ASSERT_EQ(Vessa::processInstallPath(), installFolder());
        ASSERT_EQ(Vessa::processLanguage().languageId, GetParam())
            << "the process already shows another language; run each case in a process of its own (as CTest does)";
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
        const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
        return std::string(folder && *folder ? folder : ".") + "/" + name + "_" + (chinese() ? "chinese" : "english") +
               ".png";
    }

private:
    std::unique_ptr<rowtest::ShippedFiles> shipped_;
};

inline std::string languageName(const ::testing::TestParamInfo<int>& info) {
    return info.param == kChinese ? "Chinese" : "English";
}

}  // namespace x11test
