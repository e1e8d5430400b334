// The window's QR-code sign-in against the test cloud: the image file a phone reads, the scan and
// confirm polls on the platform clock, and the refresh page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "zivra/login/QrBitmap.h"
#include "zivra/login/tests/LoginFlowSupport.h"

namespace {

using logintest::SigningInTest;
using namespace DuiLib;

// Bitmap fields are little-endian: the bytes 36 00 00 00 give 54. The top byte is widened to
// unsigned first, because shifted by 24 as an int it could reach the sign bit. There is no bounds
// check, so the caller must know that four bytes follow the offset.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a reader of QR codes finds in the image ("" when nothing).
std::string decoded(const std::string& path) {
    // The shell splits this command, so the path is quoted and must not contain a single quote
    // itself. With --raw the tool prints the bare content without the name of the code type.
    FILE* pipe = popen(("zbarimg --raw -q '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::string();
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class QrSignInTest : public SigningInTest {
protected:
    // The Linux path of a Windows path on the test's drive C:.
    std::string linuxPath(const std::wstring& windowsPath) {
        // Drops the three characters of "C:\", so C:\a\b.bmp becomes a/b.bmp under the test's
        // drive folder.
        std::string relative = wstringToAnsi(windowsPath.substr(3));
        for (char& c : relative)
            if (c == '\\') c = '/';
        return drivePath(relative);
    }
    std::string sessionOf(const std::wstring& image) {
        // The image file is named after the QR session, so the file name without its folder and
        // four-character extension is the id the cloud knows.
        const std::wstring name = image.substr(image.rfind(L'\\') + 1);
        return wstringToAnsi(name.substr(0, name.size() - 4));
    }
    // Plays the phone: tells the test cloud that the code was scanned or confirmed. The window
    // learns of it only through its own polls, so a test has to advance the clock afterwards.
    void phone(const std::string& session, const std::string& state) {
        const testcloud::HttpResult result =
            cloud().request("POST", "/__control/qr",
                            "{\"uuid\":\"" + session + "\",\"state\":\"" + state + "\",\"userId\":1001}");
        ASSERT_EQ(200, result.status) << result.body;
    }
};

// One code is followed through its whole life: the file is written, read back and decoded, kept
// across a change of tab, scanned and then confirmed. The clock is held so that polls come when
// the test advances it.
TEST_F(QrSignInTest, TheImageIsABitmapOfTheCloudsAddressThatAScanAndAConfirmSignIn) {
    holdClock();
    EXPECT_TRUE(runLogin([&] {
        ASSERT_TRUE(click(L"btn_qr_select"));
        const std::wstring image = frame().qrImageFile();
        ASSERT_NE(L"", image);
        EXPECT_EQ(getLocalAppDataPath() + L"\\Zivra\\temp\\", image.substr(0, image.rfind(L'\\') + 1));
        const std::string session = sessionOf(image);
        EXPECT_TRUE(std::regex_match(session, std::regex("[0-9a-f]{32}"))) << session;
        EXPECT_TRUE(ctl(L"control_qr_img")->IsVisible());
        EXPECT_EQ(image, std::wstring(ctl(L"control_qr_img")->GetBkImage()));

        const std::string path = linuxPath(image);
        struct stat st {};
        ASSERT_EQ(0, stat(path.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777) << "the code signs in whoever scans it";
        const std::vector<uint8_t> bmp = readAll(path);
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ('B', bmp[0]);
        EXPECT_EQ('M', bmp[1]);
        // The file header's size field counts the whole file. Pixels start at 54, which is the
        // 14-byte file header plus the 40-byte info header checked below.
        EXPECT_EQ(bmp.size(), le32(bmp, 2));
        EXPECT_EQ(0u, le32(bmp, 6));
        EXPECT_EQ(54u, le32(bmp, 10));
        EXPECT_EQ(40u, le32(bmp, 14));
        const uint32_t width = le32(bmp, 18);
        EXPECT_EQ(0u, width % 8) << "8 pixels a module";
        // A negative height is how a bitmap says that its first row is the top one. The number
        // equals the width because a QR code is square.
        EXPECT_EQ(-static_cast<int32_t>(width), static_cast<int32_t>(le32(bmp, 22))) << "rows top down";
        EXPECT_EQ(1u, le16(bmp, 26));
        EXPECT_EQ(24u, le16(bmp, 28));
        // The six remaining header fields: compression, image size, two resolutions and two colour
        // counts. Zero compression means plain pixels, and for those an image size of zero is
        // allowed.
        for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(0u, le32(bmp, at)) << at;
        // Bitmap rows are padded to a multiple of four bytes, but a width divisible by 8 needs no
        // padding: 232 pixels make 696 bytes, already a multiple of four. The sum therefore has no
        // padding term.
        EXPECT_EQ(54u + width * width * 3, bmp.size());
        EXPECT_EQ(cloud().baseUrl() + "/qrlogin?uuid=" + session, decoded(path));

        // Back to the tab while the code lives: the same code, no new one.
        ASSERT_TRUE(click(L"btn_pwd_select"));
        ASSERT_TRUE(click(L"btn_qr_select"));
        EXPECT_EQ(image, frame().qrImageFile());
        // The count covers both visits to the tab, so a second request on the way back would show
        // here.
        EXPECT_EQ(1, cloud().countRequests("getQRCodeLoginURL"));

        advance(1000);
        EXPECT_FALSE(ctl(L"layout_qr_confirm")->IsVisible()) << "not scanned yet";
        phone(session, "scanned");
        advance(1000);
        advance(1000);
        // The scan poll goes on while the phone reports the scan; the confirm poll runs beside it.
        advance(1000);
        EXPECT_TRUE(ctl(L"layout_qr_confirm")->IsVisible());
        EXPECT_FALSE(ctl(L"control_qr_img")->IsVisible());
        EXPECT_TRUE(windowOpen()) << "scanned, not confirmed";
        phone(session, "confirmed");
        advance(1000);
        waitForResult();
    }));
    EXPECT_EQ(0, isLogOut());
    EXPECT_EQ(L"1001", registryText(HKEY_CURRENT_USER, Vessa::kSettingKey, L"UserID"));
}

TEST_F(QrSignInTest, ACodeNobodyScansExpiresToTheRefreshPageAndANewOneReplacesIt) {
    holdClock();
    runLogin([&] {
        ASSERT_TRUE(click(L"btn_qr_select"));
        const std::wstring first = frame().qrImageFile();
        // This loop makes 59 steps and the advance after the check is the 60th, which fixes the
        // end of the code's life from both sides.
        for (int tick = 1; tick < 60; ++tick) advance(1000);
        EXPECT_FALSE(ctl(L"layout_qr_refresh")->IsVisible()) << "59 ticks: still live";
        advance(1000);
        EXPECT_TRUE(ctl(L"layout_qr_refresh")->IsVisible());
        EXPECT_FALSE(ctl(L"control_qr_img")->IsVisible());
        EXPECT_EQ(0xFFFFFFFFu, ctl(L"layout_qr_refresh")->GetBkColor());
        // Counted after the expiry. A poll timer still running would add requests during the next
        // five seconds.
        const int polls = cloud().countRequests("scanConfirm");
        advance(5000);
        EXPECT_EQ(polls, cloud().countRequests("scanConfirm")) << "the polls stopped";

        ASSERT_TRUE(click(L"btn_qr_refresh"));
        EXPECT_FALSE(ctl(L"layout_qr_refresh")->IsVisible());
        EXPECT_NE(first, frame().qrImageFile());
        EXPECT_FALSE(isPathExist(first)) << "the old image went with the temp folder";
        EXPECT_TRUE(isPathExist(frame().qrImageFile()));
    });
}

TEST_F(QrSignInTest, AnImageThatCannotBeWrittenOrAMissingAddressShowsTheRefreshPage) {
    struct Case {
        const char* what;
        bool tempIsAFile;
        bool emptyAddress;
    } cases[] = {{"temp is a file", true, false}, {"no address", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window object for each case, so the second does not start with what the first left
        // in it.
        frame_ = std::make_unique<Vessa::LoginFrame>(nullptr);
        const std::string temp = linuxPath(getLocalAppDataPath() + L"\\Zivra\\temp");
        if (c.tempIsAFile) {
            createDirectories(getLocalAppDataPath() + L"\\Zivra");
            // A plain file where the folder belongs: the cloud still hands out an address, but no
            // image can be created below it.
            std::ofstream(temp) << "in the way";
        }
        if (c.emptyAddress) {
            Json::Value script(Json::objectValue);
            script["method"] = "POST";
            script["path"] = "*/getQRCodeLoginURL";
            // The request itself succeeds and just carries no address, so this case goes past the
            // handling of HTTP errors.
            script["status"] = 200;
            script["body"] = "";
            ASSERT_TRUE(cloud().script(script));
        }
        runLogin([&] {
            ASSERT_TRUE(click(L"btn_qr_select"));
            EXPECT_TRUE(ctl(L"layout_qr_refresh")->IsVisible());
            EXPECT_FALSE(ctl(L"control_qr_img")->IsVisible());
            EXPECT_FALSE(ctl(L"layout_qr_confirm")->IsVisible());
            EXPECT_TRUE(windowOpen());
        });
        // Takes the blocking file away, so that the second case can fail only through its empty
        // address.
        std::remove(temp.c_str());
    }
}

TEST(QrBitmapTest, TheEncoderRefusesWhatNoCodeHolds) {
    // Level H holds at most 1273 bytes; beyond that no symbol exists and nothing is written.
    EXPECT_FALSE(Vessa::writeQrBitmap(std::string(4000, 'x'), "C:\\nowhere\\big.bmp"));
}

}  // namespace
