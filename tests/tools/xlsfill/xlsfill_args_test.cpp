/*
 * Checks ParseXlsFillArgs against tables of command lines. Each accepted line must yield the
 * expected copy flag, input, output and name/value pairs. Each refused line must fail with an
 * error that contains a given phrase.
 */
#include "tools/xlsfill/XlsFillArgs.h"

#include <gtest/gtest.h>

namespace
{

using Values = std::vector<std::pair<std::string, std::string>>;

struct GoodCase {
    std::vector<std::string> args;
    bool copyOnly;
    std::string input, output;
    Values values;
};

TEST(XlsFillArgs, AcceptsFillAndCopyForms)
{
    // A bare name such as sekou comes back with the ** marker in front. A value that starts with
    // "=" (like =1+2) is kept whole, and an empty value after "=" stays an empty string.
    const GoodCase cases[] = {
        {{"t.xls", "o.xls"}, false, "t.xls", "o.xls", {}},
        {{"t.xls", "o.xls", "sekou=施工者名:山田"}, false, "t.xls", "o.xls", {{"**sekou", "施工者名:山田"}}},
        // The marker may be written out; the value keeps every later "=" and may be empty.
        {{"t.xls", "o.xls", "**genba=a=b", "koumoku11="},
         false,
         "t.xls",
         "o.xls",
         {{"**genba", "a=b"}, {"**koumoku11", ""}}},
        {{"t.xls", "o.xls", "shousai11==1+2"}, false, "t.xls", "o.xls", {{"**shousai11", "=1+2"}}},
        {{"--copy", "in.xls", "out.xls"}, true, "in.xls", "out.xls", {}},
    };
    for (const auto &c : cases) {
        XlsFillRequest request;
        std::string error;
        // ASSERT ends the test at the first refused case, since comparing the fields of a request
        // the parser refused would mean nothing; the last argument names the case.
        ASSERT_TRUE(ParseXlsFillArgs(c.args, request, error)) << c.args.back() << ": " << error;
        EXPECT_EQ(request.copyOnly, c.copyOnly);
        EXPECT_EQ(request.input, c.input);
        EXPECT_EQ(request.output, c.output);
        EXPECT_EQ(request.values, c.values) << c.args.back();
    }
}

TEST(XlsFillArgs, RefusesMalformedCommandLines)
{
    // Each refusal is paired with a phrase its error must contain; sekou and **SEKOU count as the
    // same name, so the pair is refused as given twice.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "required"},
        {{"t.xls"}, "required"},
        {{"t.xls", "o.xls", "sekou"}, "NAME=VALUE"},
        {{"t.xls", "o.xls", "=value"}, "names no variable"},
        {{"t.xls", "o.xls", "**=value"}, "names no variable"},
        {{"t.xls", "o.xls", "sekou=a", "**SEKOU=b"}, "twice"},
        {{"--copy", "in.xls"}, "--copy"},
        {{"--copy", "in.xls", "out.xls", "sekou=a"}, "--copy"},
        {{"--fill", "t.xls", "o.xls"}, "unknown option"},
        {{"", "o.xls"}, "empty"},
    };
    for (const auto &[args, reason] : cases) {
        XlsFillRequest request;
        std::string error;
        EXPECT_FALSE(ParseXlsFillArgs(args, request, error)) << reason;
        EXPECT_NE(error.find(reason), std::string::npos) << "got: " << error;
    }
}

} // namespace
