#pragma once
// The window-test fixture with one page of the tests' own: a TestFrame made from a skin, shown as
// a popup window, and closed at the end before the fixture's own clean-up.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/dui/testing/UiTest.h"
#include "platform/dui/tests/DuiTestSupport.h"

namespace duitest {

class PageTest : public dui::test::UiTest {
protected:
    void TearDown() override {
        closePage();
        UiTest::TearDown();
    }

    // Makes the page's frame from skin, lets configure set its hooks before the window exists,
    // then creates, shows and draws the window. Fails (fatally) when the window is not made: call
    // it under ASSERT_NO_FATAL_FAILURE.
    void openPage(const std::wstring& skin, const wchar_t* title,
                  const std::function<void(TestFrame&)>& configure = nullptr) {
        frame = std::make_unique<TestFrame>(skin);
        if (configure) configure(*frame);
        ASSERT_TRUE(frame->Create(nullptr, title, WS_POPUP, 0));
        frame->ShowWindow(true);
        pump();
    }
    // The window goes before the object that handles its messages.
    void closePage() {
        if (frame && IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
        pump();
        frame.reset();
    }

    std::unique_ptr<TestFrame> frame;
};

}  // namespace duitest
