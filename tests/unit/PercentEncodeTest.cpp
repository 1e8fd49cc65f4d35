// SPDX-License-Identifier: GPL-3.0-or-later
// The one percent-encoder: letters and digits always kept, the caller's
// marks kept, bytes above 127 and escapes already in place as asked, and
// every other byte as "%XX" in upper-case hex.
#include <gtest/gtest.h>

#include <string>

#include "platform/system/Text.h"

namespace {

// Each case goes through both entry points, so PercentEncode and AppendPercentEncoded must agree
// byte for byte on every input.
TEST(PercentEncode, KeepsWhatTheCallerNamesAndEncodesTheRest) {
  const PercentKept none{};
  const PercentKept unreserved{.marks = "-._~"};
  const PercentKept unreservedAndHigh{.marks = "-._~", .high = true};
  // With escapes kept, a '%' stays only when two hex digits follow it, and "%2f" stays lower-case;
  // "%zz", "%2" and a final '%' each become "%25".
  const PercentKept escapes{.marks = "/", .escapes = true};
  // Naming '%' as a mark keeps every percent sign, so the trailing lone '%' in the last case stays
  // just as "%20" does.
  const PercentKept percentMark{.marks = "%"};
  const struct {
    const char* name;
    std::string text;
    PercentKept kept;
    std::string encoded;
  } cases[] = {
      {"nothing to encode", "", none, ""},
      {"letters and digits always stay", "AZaz09", none, "AZaz09"},
      {"marks not named are encoded, upper-case hex", "a-b.c/d", none, "a%2Db%2Ec%2Fd"},
      {"named marks stay", "a-b.c_d~e f", unreserved, "a-b.c_d~e%20f"},
      {"space, controls, DEL and NUL", std::string("\x01 \x1F\x7F\0", 5), unreserved,
       "%01%20%1F%7F%00"},
      {"bytes above 127 encoded", "\xEA\xFF\x80", unreserved, "%EA%FF%80"},
      {"bytes above 127 kept when asked", "\xEA\xFF\x80", unreservedAndHigh, "\xEA\xFF\x80"},
      {"an escape in place kept", "a%20b%2f", escapes, "a%20b%2f"},
      {"a lone percent encoded", "100%/x%zz", escapes, "100%25/x%25zz"},
      {"a percent too near the end", "a%2", escapes, "a%252"},
      {"a percent at the very end", "a%", escapes, "a%25"},
      {"an escape that ends the text", "a%41", escapes, "a%41"},
      {"without escapes kept, every percent encoded", "a%20", unreserved, "a%2520"},
      {"a percent named as a mark always stays", "a%20%", percentMark, "a%20%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentEncode(c.text, c.kept), c.encoded) << c.name;
    // The non-empty start checks that the append form adds after text already there instead of
    // replacing it.
    std::string appended = "x";
    AppendPercentEncoded(appended, c.text, c.kept);
    EXPECT_EQ(appended, "x" + c.encoded) << c.name;
  }
}

}  // namespace
