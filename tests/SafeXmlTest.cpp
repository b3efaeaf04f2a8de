#include <gtest/gtest.h>

#include "core/SafeXml.h"

#include <cmath>
#include <limits>

using zov::SafeXml;

TEST (SafeXml, NumbersReadAsTheFrameworkReadsThemWithoutOverflowingOnLongExponents)
{
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* text; double value; };
    const Case cases[] = {
        { "12.5", 12.5 },
        { "  12.5abc", 12.5 },
        { "+3", 3.0 },
        { "-0.25", -0.25 },
        { ".5", 0.5 },
        { "1e5", 1.0e5 },
        { "1.2000000476837158", 1.2000000476837158 },
        { "0.1", 0.1 },
        { "", 0.0 },
        { "abc", 0.0 },
        { "-", 0.0 },
        { "--5", 0.0 },
        { "+-5", 0.0 },
        { "inf", inf },
        { "-INF", -inf },
        { "1e400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "1e4294967297", inf },         // wraps to 1e1 in the framework's own reading
        { "-1e99999999999999999999", -inf },
        { "1e-4294967297", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SafeXml::readNumber (c.text), c.value);
    }

    EXPECT_TRUE (std::isnan (SafeXml::readNumber ("nan")));
    EXPECT_TRUE (std::isnan (SafeXml::readNumber (" NaN")));
}
