#include "support.h"

#include <exception>

#include <gtest/gtest.h>

namespace support {

std::string expectedFile(std::string const& name)
{
    return harness::readFile(std::string(EXPECTED_DIR) + "/" + name);
}

void expectSuccess(harness::Outcome const& outcome, std::string_view transcript)
{
    EXPECT_EQ(harness::visible(transcript), harness::visible(outcome.out));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_FALSE(outcome.timedOut);
}

harness::ProbeReport allocationCounts(harness::Outcome const& outcome)
{
    try {
        return harness::probeReport(outcome);
    } catch (std::exception const& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
}

} // namespace support
