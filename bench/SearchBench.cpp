// SPDX-License-Identifier: GPL-3.0-or-later
// The channel search over the whole catalogue (152 pages, 3,192 channels
// with the fixture site's titles), per keystroke: typing a query letter by
// letter, each prefix searched in full, timed against a plain byte
// substring scan of the same titles (case-sensitive, no folding), the least
// any search by part of a title does.
//
//   zirta-bench-search ROUNDS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "catalogue/ChannelSearch.h"
#include "platform/system/Text.h"
#include "tests/unit/SampleTitles.h"

namespace {

constexpr int Channels = 152 * 21;

// Queries as a user types them; every prefix is one keystroke.
const char* const Typed[] = {"мультики 2019", "ЁЛКИ-ПАЛКИ", "спорт", "капитал 1", "xyz"};

size_t PlainScan(const std::vector<std::string>& titles, const std::string& query) {
  size_t found = 0;
  for (const std::string& title : titles)
    if (memmem(title.data(), title.size(), query.data(), query.size())) ++found;
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<std::string> titles;
  for (int id = 0; id < Channels; ++id)
    titles.push_back(Utf8ToCp1251(SampleSiteTitle(id)));

  // What opening the search costs once: a key per title.
  std::vector<std::string> keys;
  const double keysStart = SecondsNow();
  for (const std::string& title : titles) keys.push_back(SearchKey(title));
  const double keysSeconds = SecondsNow() - keysStart;

  std::vector<std::string> prefixes;
  for (const char* typed : Typed) {
    const std::string query = Utf8ToCp1251(typed);
    for (size_t length = 1; length <= query.size(); ++length) prefixes.push_back(query.substr(0, length));
  }

  std::vector<double> search, plain;
  size_t sink = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& prefix : prefixes) {
      // Alternating which goes first keeps a slow moment of the machine
      // from landing on one side only.
      const bool searchFirst = (round + prefix.size()) % 2 == 0;
      for (int side = 0; side < 2; ++side) {
        const double start = SecondsNow();
        if ((side == 0) == searchFirst) {
          sink += SearchKeys(keys, prefix).size();
          search.push_back(SecondsNow() - start);
        } else {
          sink += PlainScan(titles, prefix);
          plain.push_back(SecondsNow() - start);
        }
      }
    }
  }
  if (sink == 0) {
    std::fprintf(stderr, "the search found nothing\n");
    return 1;
  }
  const double s = Median(search), p = Median(plain);
  double worst = 0;
  for (double t : search) worst = std::max(worst, t);
  PrintResult("search_keystroke", {{"search_s", s}, {"plain_s", p}, {"ratio", s / p}, {"worst_s", worst},
                                   {"keys_s", keysSeconds}, {"channels", Channels},
                                   {"keystrokes", static_cast<double>(prefixes.size())}, {"rounds", rounds}});
  return 0;
}
