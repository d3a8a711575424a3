// Names shown so that none can hide or reorder what is around it.
#include "core/ShownText.h"
#include "core/EncodeReport.h"
#include "core/RunSummary.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, DirectionAndControlCharactersAreWrittenOut)
{
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"report\u202Efdp.wav", "report\\u202Efdp.wav"},
        {"a\u2066b\u2069c\u200Ed\u200Fe\u061Cf\u202Ag", "a\\u2066b\\u2069c\\u200Ed\\u200Fe\\u061Cf\\u202Ag"},
        {"two\nlines\x1b[31m", "two\\x0Alines\\x1B[31m"},
        {"caf\u00e9 \u05e9\u05dc\u05d5\u05dd \u4e2d", "caf\u00e9 \u05e9\u05dc\u05d5\u05dd \u4e2d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownPath(c.name).toStdString(), c.shown) << c.shown;
}

// The summary at a run's end names a skipped file and a failed one as they are shown.
TEST(ShownText, TheSummaryShowsNamesSafely)
{
    const std::string hidden = "/music/report\u202Efdp.wav";
    RunSummary summary;
    summary.skipped = 1;
    summary.skippedByUser = {hidden};
    EncodeFailure failure;
    failure.path = hidden;
    failure.exitStatus = 1;
    const QString text = RunSummaryText(summary, EncodeErrorsText({failure}));
    EXPECT_EQ(text.count(QStringLiteral("report\\u202Efdp.wav")), 2) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x202E)));
}

} // namespace
