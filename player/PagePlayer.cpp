// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PagePlayer.h"

#include "player/AddressWords.h"
#include "player/PageTags.h"
#include "player/PageText.h"
#include "player/PlayerFrames.h"
#include "player/ScriptStreams.h"
#include "player/WebAddress.h"

namespace {

bool IsVideoTag(const PageTag& tag) {
  return TagIs(tag, "video") || TagIs(tag, "video-js") || TagIs(tag, "amp-video");
}
bool IsFrameTag(const PageTag& tag) { return TagIs(tag, "iframe") || TagIs(tag, "amp-iframe"); }

// The first <base href> counts for the whole page, also for what comes
// before it.
std::string PageBase(std::string_view page, std::string_view pageAddress) {
  // Most pages have none: spare them a second reading.
  bool mentioned = false;
  for (size_t i = 1; i + 4 <= page.size() && !mentioned; ++i)
    mentioned = (page[i] | 0x20) == 'b' && page[i - 1] == '<' &&
                EqualsIgnoringCase(page.substr(i, 4), "base");
  if (!mentioned) return std::string(pageAddress);
  size_t position = 0;
  // Read from the start all the same: a "<base" inside a comment or a
  // script is no element.
  PageTag tag;
  while (NextPageTag(page, position, tag)) {
    if (tag.closing || !TagIs(tag, "base")) continue;
    bool present = false;
    std::string_view href = TagAttributeValue(tag, "href", &present);
    if (!present) continue;
    std::string base = ResolveWebAddress(pageAddress, DecodeCharacterReferences(href));
    return base.empty() ? std::string(pageAddress) : base;
  }
  return std::string(pageAddress);
}

// The best address of the <video> being read: playable kinds beat unknown
// ones; the first of a rank wins, as the browser takes the first source it
// can play.
struct VideoChoice {
  bool open = false;
  bool advert = false;  // the element itself is marked as an advertisement
  int rank = 0;         // 2 playable kind, 1 unknown kind, 0 nothing yet
  std::string address;
};

void ConsiderVideoSource(const PageTag& tag, StreamFinds& streams, VideoChoice& video) {
  if (video.advert || video.rank == 2 || streams.resolutionsLeft <= 0) return;
  std::string_view source = TagAttributeValue(tag, "src");
  if (source.empty()) source = TagAttributeValue(tag, "data-src");
  if (source.empty()) return;
  std::string resolved = ResolveInPage(streams, DecodeCharacterReferences(source));
  if (resolved.empty() || HasAdvertWords(resolved)) return;
  std::string_view path = SplitWebAddress(resolved).path;
  if (IsPicturePath(path)) return;
  StreamKind kind = StreamKindOfType(DecodeCharacterReferences(TagAttributeValue(tag, "type")));
  if (kind == StreamKind::Unknown) kind = StreamKindOfPath(path);
  if (kind == StreamKind::Unplayable) return;
  int rank = IsPlayable(kind) ? 2 : 1;
  if (rank > video.rank) {
    video.rank = rank;
    video.address = resolved;
  }
}

std::string ElementNames(const PageTag& tag) {
  std::string names;
  for (std::string_view attribute : {"id", "class"})
    names.append(TagAttributeValue(tag, attribute).substr(0, 256)).append(" ");
  return names;
}

}  // namespace

PagePlayer FindPagePlayer(std::string_view page, std::string_view pageAddress) {
  StreamFinds streams;
  // Taken to its checked form once: every relative address resolves against it.
  streams.base = ResolveWebAddress(std::string_view(), PageBase(page, pageAddress));
  const std::string pageItself(WithoutFragment(streams.base));
  VideoChoice video;
  int frameScore = PlayerFrameThreshold - 1;
  std::string frame;

  size_t position = 0;
  PageTag tag;
  bool more = true;
  while (more) {
    more = NextPageTag(page, position, tag);
    bool videoEnds = !more || (IsVideoTag(tag) && (tag.closing || video.open)) ||
                     (!tag.closing && TagIs(tag, "audio"));
    if (video.open && videoEnds) {
      video.open = false;
      // A <video> is the surest player there is: nothing later can beat it.
      if (video.rank > 0) return {PlayerKind::Stream, video.address};
    }
    if (!more || tag.closing) continue;

    if (IsVideoTag(tag)) {
      video = VideoChoice();
      video.open = true;
      video.advert = TextHasAdvertWords(ElementNames(tag));
      ConsiderVideoSource(tag, streams, video);
    } else if (video.open && TagIs(tag, "source")) {
      ConsiderVideoSource(tag, streams, video);
    } else if (IsFrameTag(tag) && streams.resolutionsLeft > 0 && !FrameSource(tag).empty()) {
      const std::string written = DecodeCharacterReferences(FrameSource(tag));
      std::string resolved = ResolveInPage(streams, written);
      // A frame of the channel page itself shows no other player.
      if (!resolved.empty() && WithoutFragment(resolved) != pageItself) {
        int score = PlayerFrameScore(tag, resolved, written);
        if (score > frameScore) {
          frameScore = score;
          frame = resolved;
        }
      }
    } else if (TagIs(tag, "script") && streams.hls.empty()) {
      FindScriptStreams(tag.text, streams);
    }
    // Set-ups kept in data-* attributes (data-setup, data-config, data-file).
    if (streams.hls.empty()) {
      for (const auto& attribute : tag.attributes)
        if (StartsWithIgnoringCase(attribute.name, "data-") && !IsFrameTag(tag))
          FindAttributeStreams(attribute.value, streams);
    }
  }
  for (const std::string* stream : {&streams.hls, &streams.dash, &streams.file})
    if (!stream->empty()) return {PlayerKind::Stream, *stream};
  if (!frame.empty()) return {PlayerKind::Frame, frame};
  return {};
}
