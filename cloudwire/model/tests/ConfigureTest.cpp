/*
 * Checks the starting values of a configuration record, and that copying one by constructor or by
 * assignment gives a separate record with equal content. The first test gathers members of one
 * type into loops with shared expectations; the second changes a copy and then looks back at its
 * source.
 */
#include <gtest/gtest.h>

#include "cloudwire/model/Configure.h"

namespace {

TEST(ConfigureTest, DefaultRecord) {
    const Configure c;
    EXPECT_TRUE(c.UseSSL);
    EXPECT_FALSE(c.Proxy.UseProxy);
    EXPECT_FALSE(c.Proxy.UseProxyAuthen);
    EXPECT_EQ(c.Proxy.ProxyServerPort, 8080);
    EXPECT_EQ(c.Algorithm, 2);
    // Pointers let the loop check the members in place instead of copying them into the list. A
    // limit starts switched on, with both speeds at 0.
    for (const SpeedLimitConfig* s : {&c.SpeedLimit, &c.SpareSpeedLimit, &c.PooledSpeedLimit}) {
        EXPECT_TRUE(s->UseSpeedLimit);
        EXPECT_EQ(s->MaxUploadSpeed, 0);
        EXPECT_EQ(s->MaxDownloadSpeed, 0);
    }
    // The list holds plain values, so a failure prints the wrong number but not the member it came
    // from. A new setting that starts at 0 must be added by hand.
    for (int v : {c.RequestTimeOut, c.RequestLowSpeedLimit, c.RequestConnectTimeOut, c.MaxAsyncTransThread,
                  c.MaxAsyncTransTask, c.LowMD5Size, c.MiddleMD5Size, c.LoginType, c.MaxPartCount,
                  c.RetryTaskInterval, c.RetryTaskTimes, c.UploadFilterPeriod, c.DelayLoading, c.DisableAttr,
                  c.BackupPeriod})
        EXPECT_EQ(v, 0);
    // A braced list in a range-for needs a single element type, so members of different integer
    // widths cannot share one loop.
    for (int64_t v :
         {c.MultiThreadsSpeedLimit, c.BigFileSize, c.MaxPartSize, c.MinPartSize, c.LogSize, c.BackupInterval})
        EXPECT_EQ(v, 0);
    for (const std::wstring* t : {&c.Version,
                                  &c.WorkPath,
                                  &c.ConfigPath,
                                  &c.UserDataPath,
                                  &c.StorageServerURL,
                                  &c.CAPath,
                                  &c.UserConfigPath,
                                  &c.UserConfigFolder,
                                  &c.UserName,
                                  &c.PassWord,
                                  &c.UserDomain,
                                  &c.AccountGuid,
                                  &c.DeviceName,
                                  &c.StorageDomain,
                                  &c.RetryTaskErrorCodes,
                                  &c.FaultReportUrl,
                                  &c.Filter.Name,
                                  &c.Filter.NameStart,
                                  &c.Filter.NameEnd,
                                  &c.Filter.NameExt,
                                  &c.Proxy.ProxyServerURL,
                                  &c.Proxy.ProxyUsername,
                                  &c.Proxy.ProxyPassword})
        EXPECT_TRUE(t->empty());
    EXPECT_TRUE(c.MFTMaxSize.empty());
}

TEST(ConfigureTest, CopiesAreIndependent) {
    Configure source;
    source.MFTMaxSize[L"C"] = 500;
    source.MFTMaxSize[L"D"] = 2000;
    source.Proxy.ProxyPassword = L"pw";
    source.Proxy.ProxyServerPort = 3128;
    // The first argument must arrive in Name and the last in NameExt; the checks on "CON" and
    // "tmp" below depend on that order.
    source.Filter = FilterConfig(L"CON", L"~", L".", L"tmp");
    source.SpareSpeedLimit.MaxUploadSpeed = 77;
    Configure copy(source);
    EXPECT_EQ(copy.MFTMaxSize.size(), 2u);
    EXPECT_EQ(copy.MFTMaxSize.at(L"D"), 2000);
    EXPECT_EQ(copy.Proxy.ProxyPassword, L"pw");
    EXPECT_EQ(copy.Proxy.ProxyServerPort, 3128);
    EXPECT_EQ(copy.Filter.NameExt, L"tmp");
    EXPECT_EQ(copy.SpareSpeedLimit.MaxUploadSpeed, 77);
    // Overwrites entry C in the copy, 500 to 1; the source must still answer 500, which a map
    // shared by both records would not.
    copy.MFTMaxSize[L"C"] = 1;
    copy.Proxy.ProxyPassword = L"other";
    EXPECT_EQ(source.MFTMaxSize.at(L"C"), 500);
    EXPECT_EQ(source.Proxy.ProxyPassword, L"pw");
    // Built empty first so that the next line runs the assignment operator; initialising it from
    // source would only test the copy constructor again.
    Configure assigned;
    assigned = source;
    EXPECT_EQ(assigned.MFTMaxSize, source.MFTMaxSize);
    EXPECT_EQ(assigned.Filter.Name, L"CON");
}

}  // namespace
