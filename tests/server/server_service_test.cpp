// The systemd unit in packaging/server: valid for systemd (with the built
// program in place of the installed one) and hardened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/child_processes.h"

namespace {

// Copies the packaged unit into a temporary directory with sed, pointing it at the built server,
// then has systemd-analyze check that copy for validity and score its exposure offline.
TEST(ServiceUnitTest, TheUnitIsValidAndRunsTheServerWithLittleExposure) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/mirutafu-unit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string unit = dir + "/mirutafu-server.service";
    ASSERT_EQ(
        std::system(("sed 's|/usr/local/bin/mirutafu-server|" + std::string(MIRUTAFU_SERVER) +
                     "|' '" MIRUTAFU_SOURCE_DIR "/packaging/server/mirutafu-server.service' > '" +
                     unit + "'")
                        .c_str()),
        0);
    // The expected text is the exit status alone, so a mere warning from verify fails too.
    EXPECT_EQ(Output("systemd-analyze verify '" + unit + "' 2>&1; echo $?"), "0\n");
    std::string security = Output("systemd-analyze security --offline=yes '" + unit + "' 2>&1");
    size_t at = security.find("Overall exposure level for mirutafu-server.service: ");
    ASSERT_NE(at, std::string::npos) << security;
    // 52 is the length of the label searched for above, trailing space included, so atof starts at
    // the number; renaming the unit changes both.
    double exposure = std::atof(security.c_str() + at + 52);
    EXPECT_LE(exposure, 2.0) << security;
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
