// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PagePlayer.h"

#include <utility>

#include "player/AddressWords.h"
#include "player/FlashEmbeds.h"
#include "player/PageTags.h"
#include "player/PageText.h"
#include "player/PlayerFrames.h"
#include "player/ScriptStreams.h"
#include "player/StreamKinds.h"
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

// The best address of the <video> or <audio> being read: playable kinds
// beat unknown ones; the first of a rank wins, as the browser takes the
// first source it can play.
struct MediaChoice {
  bool open = false;
  bool audio = false;
  bool advert = false;  // the element itself is marked as an advertisement
  int rank = 0;         // 2 playable kind, 1 unknown kind, 0 nothing yet
  std::string address;
  StreamKind kind = StreamKind::Unknown;
};

void ConsiderMediaSource(const PageTag& tag, StreamFinds& streams, MediaChoice& media) {
  if (media.advert || media.rank == 2 || streams.resolutionsLeft <= 0) return;
  std::string_view source = TagAttributeValue(tag, "src");
  if (source.empty()) source = TagAttributeValue(tag, "data-src");
  if (source.empty()) return;
  std::string resolved = ResolveInPage(streams, DecodeCharacterReferences(source));
  if (resolved.empty() || HasAdvertWords(resolved)) return;
  std::string_view path = SplitWebAddress(resolved).path;
  if (IsPicturePath(path)) return;
  StreamKind kind = StreamKindOfType(DecodeCharacterReferences(TagAttributeValue(tag, "type")));
  // An .m3u or .pls is a list to read, whatever type it is given.
  if (kind == StreamKind::Unknown || StreamKindOfPath(path) == StreamKind::Playlist)
    kind = StreamKindOfPath(path);
  if (kind == StreamKind::Unplayable) return;
  int rank = IsPlayable(kind) || kind == StreamKind::Playlist ? 2 : 1;
  if (rank > media.rank) {
    media.rank = rank;
    media.address = resolved;
    media.kind = kind;
  }
}

std::string ElementNames(const PageTag& tag) {
  std::string names;
  for (std::string_view attribute : {"id", "class"})
    names.append(TagAttributeValue(tag, attribute).substr(0, 256)).append(" ");
  return names;
}

PagePlayer Player(PlayerKind kind, std::string address, StreamKind streamKind) {
  PagePlayer player;
  player.kind = streamKind == StreamKind::Audio && kind == PlayerKind::Stream ? PlayerKind::Audio : kind;
  player.address = std::move(address);
  player.playlist = streamKind == StreamKind::Playlist;
  return player;
}

// A link straight to a stream or a playlist: "watch in your own player".
// Pages, pictures, files to download and advertisements are no player. An
// .m3u8 a page links to is as often a list of channels as a stream: it is
// read first.
void ConsiderLink(const PageTag& tag, StreamFinds& streams, PagePlayer& link) {
  if (link.kind != PlayerKind::None || streams.resolutionsLeft <= 0) return;
  std::string_view href = TagAttributeValue(tag, "href");
  if (href.find('.') == std::string_view::npos) return;
  std::string resolved = ResolveInPage(streams, DecodeCharacterReferences(href));
  if (resolved.empty() || HasAdvertWords(resolved)) return;
  StreamKind kind = StreamKindOfPath(SplitWebAddress(resolved).path);
  if (kind == StreamKind::Hls || kind == StreamKind::Playlist) {
    link = Player(PlayerKind::Stream, resolved, StreamKind::Playlist);
  } else if (kind == StreamKind::Dash || kind == StreamKind::Audio) {
    link = Player(PlayerKind::Stream, resolved, kind);
  }
}

// The page's own picture of itself (og:image, twitter:image, image_src).
void ConsiderPicture(const PageTag& tag, StreamFinds& streams, std::string& picture) {
  if (!picture.empty() || streams.resolutionsLeft <= 0) return;
  std::string_view address;
  if (TagIs(tag, "meta")) {
    std::string_view name = TagAttributeValue(tag, "property");
    if (name.empty()) name = TagAttributeValue(tag, "name");
    if (EqualsIgnoringCase(name, "og:image") || EqualsIgnoringCase(name, "twitter:image"))
      address = TagAttributeValue(tag, "content");
  } else if (TagIs(tag, "link") && EqualsIgnoringCase(TagAttributeValue(tag, "rel"), "image_src")) {
    address = TagAttributeValue(tag, "href");
  }
  if (address.empty()) return;
  std::string resolved = ResolveInPage(streams, DecodeCharacterReferences(address));
  if (!resolved.empty() && !HasAdvertWords(resolved)) picture = resolved;
}

}  // namespace

PagePlayer FindPagePlayer(std::string_view page, std::string_view pageAddress) {
  StreamFinds streams;
  // Taken to its checked form once: every relative address resolves against it.
  streams.base = ResolveWebAddress(std::string_view(), PageBase(page, pageAddress));
  const std::string pageItself(WithoutFragment(streams.base));
  MediaChoice media;
  PagePlayer audio;
  FlashEmbed flash;
  FlashStream flashFound;
  PagePlayer link;
  std::string picture;
  int frameScore = PlayerFrameThreshold - 1;
  std::string frame;

  auto finishFlash = [&] {
    if (flashFound.address.empty() && (flash.objectsOpen > 0 || !flash.movies.empty()))
      FindFlashStream(flash, streams, flashFound);
    flash = FlashEmbed();
  };

  size_t position = 0;
  PageTag tag;
  bool more = true;
  while (more) {
    more = NextPageTag(page, position, tag);
    const bool mediaTag = more && (IsVideoTag(tag) || TagIs(tag, "audio"));
    bool mediaEnds = !more || (mediaTag && (tag.closing || media.open));
    if (media.open && mediaEnds) {
      media.open = false;
      // A <video> is the surest player there is: nothing later can beat it.
      if (media.rank > 0 && !media.audio) return Player(PlayerKind::Stream, media.address, media.kind);
      if (media.rank > 0 && audio.kind == PlayerKind::None)
        audio = Player(PlayerKind::Audio, media.address, media.kind);
    }
    if (!more) break;

    // Flash players: an <object> and all inside it, or an <embed> alone.
    if (TagIs(tag, "object")) {
      if (!tag.closing) {
        AddFlashPart(tag, flash);
        ++flash.objectsOpen;
      } else if (flash.objectsOpen > 0 && --flash.objectsOpen == 0) {
        finishFlash();
      }
    } else if (!tag.closing && (TagIs(tag, "embed") || TagIs(tag, "param")) &&
               (flash.objectsOpen > 0 || TagIs(tag, "embed"))) {
      AddFlashPart(tag, flash);
      if (flash.objectsOpen == 0) finishFlash();
    }
    if (tag.closing) continue;

    if (mediaTag) {
      media = MediaChoice();
      media.open = true;
      media.audio = TagIs(tag, "audio");
      media.advert = TextHasAdvertWords(ElementNames(tag));
      ConsiderMediaSource(tag, streams, media);
    } else if (media.open && TagIs(tag, "source")) {
      ConsiderMediaSource(tag, streams, media);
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
    } else if (TagIs(tag, "a")) {
      ConsiderLink(tag, streams, link);
    } else if (TagIs(tag, "meta") || TagIs(tag, "link")) {
      ConsiderPicture(tag, streams, picture);
    }
    // Set-ups kept in data-* attributes (data-setup, data-config, data-file).
    if (streams.hls.empty()) {
      for (const auto& attribute : tag.attributes)
        if (StartsWithIgnoringCase(attribute.name, "data-") && !IsFrameTag(tag))
          FindAttributeStreams(attribute.value, streams);
    }
  }
  if (flash.objectsOpen > 0) finishFlash();

  PagePlayer found = audio;
  if (found.kind == PlayerKind::None && !flashFound.address.empty())
    found = Player(PlayerKind::Stream, flashFound.address, flashFound.kind);
  const std::pair<const std::string*, StreamKind> scripted[] = {
      {&streams.hls, StreamKind::Hls},       {&streams.dash, StreamKind::Dash},
      {&streams.file, StreamKind::File},     {&streams.audio, StreamKind::Audio},
      {&streams.playlist, StreamKind::Playlist},
  };
  for (const auto& [address, kind] : scripted)
    if (found.kind == PlayerKind::None && !address->empty())
      found = Player(PlayerKind::Stream, *address, kind);
  if (found.kind == PlayerKind::None && !frame.empty()) found = Player(PlayerKind::Frame, frame, StreamKind::Unknown);
  if (found.kind == PlayerKind::None) found = link;
  // A radio's player shows the station's picture, or one a playlist may yet
  // turn out to need.
  if (found.kind == PlayerKind::Audio || found.playlist) found.picture = picture;
  return found;
}
