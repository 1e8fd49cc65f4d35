// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Addresses found in a channel page, made into the one form the player page
// may carry: absolute, http or https, nothing inside that an address cannot
// hold.
#include <string>
#include <string_view>

// `reference` as written in the page (character references and script
// escapes already taken back), resolved against `base` (an absolute address;
// may be empty, then only absolute references resolve). Leading and trailing
// spaces and control bytes are dropped, as browsers do; whitespace or control
// bytes inside, another scheme than http/https, an in-page "#..." reference,
// user information or a malformed host give an empty result. Dot segments
// are removed, the host is lower-cased, and every byte above 127 and every
// character an address may not hold is percent-encoded (a "%" that starts no
// escape included). The result is ASCII. A reference or base longer than
// MaxWebAddressLength resolves to nothing: no player's address is that long.
std::string ResolveWebAddress(std::string_view base, std::string_view reference);
constexpr size_t MaxWebAddressLength = 8192;

// The parts of a resolved address (views into it).
struct WebAddressParts {
  std::string_view scheme;  // "http" or "https"
  std::string_view host;    // lower case, without the port
  std::string_view path;    // starts with "/"
  std::string_view query;   // without "?"
};
WebAddressParts SplitWebAddress(std::string_view resolved);

// The address without its fragment: two addresses that name the same
// document compare equal.
std::string_view WithoutFragment(std::string_view resolved);
