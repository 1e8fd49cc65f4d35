// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded by the player page before the channel's player line. Channel sites
// embed a flash player, and no browser engine plays flash any more. This
// script reads the player's configuration the way the player itself did and
// shows the stream it names in the browser's own video element; where no
// stream the engine can play is named, a short notice says so and links to
// the channel's site. A player the line builds in script (document.write,
// SWFObject, a player's set-up call) is read from the script's text as data
// and replaced the same way: the page runs none of the line's scripts, and
// nor does this one. Every video of the page, ours and the one the program
// may have written itself, is watched: one that fails or shows nothing is
// replaced by a notice with a retry button, so no black box stays silent.
//
// The page's address fragment (URLSearchParams syntax) carries
//   page=  the channel page's address: relative addresses of the player
//          resolve against it, as flash resolved them against the HTML page;
//   video= or frame=  a today's player the program found on the same page,
//          played when the flash player names no playable stream;
//   stalled=1  the page is shown again after the browser's page process
//          hung or died under it: every video shows the dead-stream notice
//          at once, and starts only on "retry".
//
// The dead-stream notice's retry button (labelled "Retry" in Russian) sits
// at a fixed place: 120 x 32 px, centred in the notice box, which takes the
// failed video's place and size. For the 590 x 330 player at the page's
// top-left corner its centre is at (295, 165) in the browser area.
//
// The file is plain ASCII, its Russian texts written as \u escapes: the
// player page declares no charset, so this file is read in whatever code
// page the browser assumes, and only ASCII reads the same in all of them.
(function () {
  'use strict';

  // The key the program gives this page for the buttons that hand a stream
  // over, once it has loaded. It lives here alone: what is in the document
  // (an attribute, say) a style rule of the channel's markup can read out
  // letter by letter, while markup runs no script to reach this one.
  let streamKey = '';
  Object.defineProperty(window, 'zirtaTakeKey', {
    configurable: true,
    value: (key) => {
      streamKey = String(key);
      delete window.zirtaTakeKey;
    },
  });

  const FLASH_TYPE = 'application/x-shockwave-flash';
  // Pages written for Internet Explorer name the flash object by this class
  // id instead of a type.
  const FLASH_CLASS_ID = 'clsid:d27cdb6e-ae6d-11cf-96b8-444553540000';
  // The browser area of the program's window, for a player of no usable size.
  const FALLBACK_WIDTH = 590;
  const FALLBACK_HEIGHT = 330;
  // How long a video may go without a first frame, or without progress while
  // it plays, before it counts as dead.
  const WATCH_MS = 15000;
  const WATCH_TICK_MS = 500;
  const RETRY_WIDTH = 120;
  const RETRY_HEIGHT = 32;
  // HTMLMediaElement.HAVE_CURRENT_DATA: a frame is there to be shown.
  const HAVE_CURRENT_DATA = 2;

  // What the engine plays in a video element, by the address's extension:
  // HLS and DASH manifests, MP4 and its relatives, WebM and FLV.
  const PLAYABLE = new Set(['m3u8', 'mpd', 'mp4', 'm4v', 'f4v', 'mov', 'webm', 'flv']);
  // Scripts that may as well serve a video as anything else: their
  // addresses tell no more than one without an extension.
  const SCRIPT_EXTENSIONS = new Set(['php', 'asp', 'aspx', 'ashx', 'cgi', 'pl', 'jsp', 'do', 'py', 'fcgi']);
  // Every other extension names what is not a stream the engine plays: HDS
  // manifests (f4m), playlists and configurations (xml, smil, xspf, rss, asx,
  // json, js, txt), pictures, swf files, audio, pages.

  // The flashvars that players read their video's address from: JW Player,
  // Uppod and most others (file), Strobe Media Playback, OSMF, GrindPlayer
  // and Video.js's flash tech (src), MoxiePlayer (url), and the names a
  // handful of other players use.
  const STREAM_VARS = new Set([
    'file', 'src', 'url', 'stream', 'source', 'video', 'videofile', 'video_url', 'videourl',
    'file_url', 'fileurl', 'mediaurl', 'flvurl', 'contentpath', 'streamurl', 'stream_url',
  ]);
  // Variables naming a playlist file: an external configuration, unless the
  // address is itself a stream (an HLS or DASH manifest is a playlist too).
  const PLAYLIST_VARS = new Set(['playlistfile', 'playlist', 'pl', 'playlist_url', 'playlisturl']);
  // JW Player's providers whose file is no web video at all.
  const FOREIGN_PROVIDERS = new Set(['youtube', 'image', 'camera']);

  // "This channel shows its video through Flash, which is no longer supported."
  const NO_FLASH_TEXT =
      '\u042d\u0442\u043e\u0442 \u043a\u0430\u043d\u0430\u043b ' +
      '\u043f\u043e\u043a\u0430\u0437\u044b\u0432\u0430\u0435\u0442 ' +
      '\u0432\u0438\u0434\u0435\u043e \u0447\u0435\u0440\u0435\u0437 Flash, ' +
      '\u043a\u043e\u0442\u043e\u0440\u044b\u0439 \u0431\u043e\u043b\u044c\u0448\u0435 ' +
      '\u043d\u0435 \u043f\u043e\u0434\u0434\u0435\u0440\u0436\u0438\u0432\u0430\u0435\u0442\u0441\u044f.';
  // "The channel's video does not load."
  const DEAD_TEXT =
      '\u0412\u0438\u0434\u0435\u043e \u043a\u0430\u043d\u0430\u043b\u0430 ' +
      '\u043d\u0435 \u0437\u0430\u0433\u0440\u0443\u0436\u0430\u0435\u0442\u0441\u044f.';
  // "Retry"
  const RETRY_TEXT = '\u041f\u043e\u0432\u0442\u043e\u0440\u0438\u0442\u044c';
  // "Open in your own player", "Copy the stream's address"
  const OWN_PLAYER_TEXT =
      '\u041e\u0442\u043a\u0440\u044b\u0442\u044c \u0432 \u0441\u0432\u043e\u0451\u043c ' +
      '\u043f\u043b\u0435\u0435\u0440\u0435';
  const COPY_ADDRESS_TEXT =
      '\u041a\u043e\u043f\u0438\u0440\u043e\u0432\u0430\u0442\u044c \u0430\u0434\u0440\u0435\u0441 ' +
      '\u043f\u043e\u0442\u043e\u043a\u0430';
  // The two buttons at the notice's foot, side by side about its centre.
  const OWN_PLAYER_WIDTH = 190;
  const OWN_PLAYER_HEIGHT = 28;
  const OWN_PLAYER_BOTTOM = 16;
  // "Open the channel's site"
  const SITE_LINK_TEXT =
      '\u041e\u0442\u043a\u0440\u044b\u0442\u044c \u0441\u0430\u0439\u0442 ' +
      '\u043a\u0430\u043d\u0430\u043b\u0430';

  // ---------------------------------------------------------------------------
  // Addresses

  // The text as an absolute http or https URL, else null. Everything else
  // (javascript:, data:, file:, rtmp:, no address at all) is dropped: the
  // page's strings are trusted with nothing but a plain web address. A
  // relative address needs a web base; the player page's own file: address
  // never serves as one.
  function webAddress(text, base) {
    if (typeof text !== 'string' || text.trim() === '') return null;
    let url;
    try {
      url = base ? new URL(text.trim(), base) : new URL(text.trim());
    } catch (e) {
      return null;
    }
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  }

  // 'stream', 'unknown' (no extension, or a script's) or 'other', judged by
  // the path alone, so a stream address may carry a query.
  function addressKind(url) {
    const path = url.pathname.toLowerCase();
    // Smooth Streaming manifests end in ".ism/Manifest": no extension of
    // their own, and nothing the engine plays.
    if (/\.isml?(\/|$)/.test(path)) return 'other';
    const name = path.slice(path.lastIndexOf('/') + 1);
    const match = /\.([a-z0-9]{1,5})$/.exec(name);
    if (!match || /^\d+$/.test(match[1])) return 'unknown';
    if (PLAYABLE.has(match[1])) return 'stream';
    return SCRIPT_EXTENSIONS.has(match[1]) ? 'unknown' : 'other';
  }

  // %XX runs decoded where they form UTF-8; a stray "%" stays as it is
  // (JSON configurations hold "100%" and the like).
  function percentDecode(text) {
    return text.replace(/(%[0-9a-f]{2})+/gi, (run) => {
      try {
        return decodeURIComponent(run);
      } catch (e) {
        return run;
      }
    });
  }

  const NAMED_ENTITIES = { quot: '"', apos: "'", amp: '&', lt: '<', gt: '>', nbsp: '\u00a0' };

  // Entities left in a value whose markup was encoded twice ("&amp;quot;"
  // arrives here as "&quot;").
  function decodeEntities(text) {
    return text.replace(/&(#\d{1,7}|#x[0-9a-f]{1,6}|quot|apos|amp|lt|gt|nbsp);/gi, (whole, name) => {
      if (name[0] !== '#') return NAMED_ENTITIES[name.toLowerCase()];
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    });
  }

  // A value as the player got it, percent-decoded as many more times as it
  // was encoded inside another value ("http%253A%252F%252F...").
  function unwrapValue(text) {
    let value = text.trim();
    for (let i = 0; i < 3 && /^([a-z][a-z0-9+.-]*%3a|%2f%2f)/i.test(value); i++) {
      value = percentDecode(value).trim();
    }
    return value;
  }

  // The index just past the bracket that closes the one at start, or -1.
  // Quoted strings are skipped, so "&" and brackets inside them do not count.
  function closingBracket(text, start) {
    let depth = 0;
    let quote = null;
    for (let i = start; i < text.length; i++) {
      const c = text[i];
      if (quote !== null) {
        if (c === '\\') i++;
        else if (c === quote) quote = null;
      } else if (c === '"' || c === "'") {
        quote = c;
      } else if (c === '{' || c === '[') {
        depth++;
      } else if (c === '}' || c === ']') {
        depth--;
        if (depth === 0) return i + 1;
      }
    }
    return -1;
  }

  // name=value pairs separated by "&", as flash read its flashvars and the
  // query of its movie's address: "+" is a space and %XX an escaped byte. A
  // value that opens a bracket runs to the bracket that closes it, since
  // inline JSON configurations are often written with a raw "&" inside.
  // Names are taken case-insensitively.
  function parseVars(text) {
    const pairs = [];
    const source = decodeEntities(text);
    let i = 0;
    while (i < source.length) {
      let end = source.indexOf('&', i);
      if (end < 0) end = source.length;
      const equals = source.indexOf('=', i);
      if (equals < 0 || equals > end) {
        i = end + 1;
        continue;
      }
      const opener = source[equals + 1];
      if (opener === '{' || opener === '[') {
        const closed = closingBracket(source, equals + 1);
        if (closed > 0) {
          end = source.indexOf('&', closed);
          if (end < 0) end = source.length;
        }
      }
      const decode = (part) => percentDecode(part.replace(/\+/g, ' '));
      const name = decode(source.slice(i, equals)).trim().toLowerCase();
      if (name !== '') pairs.push([name, decode(source.slice(equals + 1, end))]);
      i = end + 1;
    }
    return pairs;
  }

  // The query of a movie address, written absolute or not.
  function queryOf(address) {
    const text = address.split('#')[0];
    const mark = text.indexOf('?');
    return mark < 0 ? '' : text.slice(mark + 1);
  }

  // ---------------------------------------------------------------------------
  // Relaxed JSON: Flowplayer's configuration is often written as a
  // JavaScript object (single quotes, names without quotes, trailing
  // commas). Parsed as data, never run.

  function parseLoose(text) {
    let i = 0;
    let depth = 0;
    const fail = () => {
      throw new SyntaxError('not a configuration');
    };
    const space = () => {
      for (;;) {
        while (i < text.length && /\s/.test(text[i])) i++;
        if (text.startsWith('//', i)) {
          while (i < text.length && text[i] !== '\n') i++;
        } else if (text.startsWith('/*', i)) {
          const end = text.indexOf('*/', i + 2);
          if (end < 0) fail();
          i = end + 2;
        } else {
          return;
        }
      }
    };
    const string = () => {
      const read = readString(text, i, false);
      if (read === null) fail();
      i = read.end;
      return read.value;
    };
    const word = () => {
      const match = /^[A-Za-z0-9_$.+\-]+/.exec(text.slice(i, i + 256));
      if (!match) fail();
      i += match[0].length;
      return match[0];
    };
    const value = () => {
      space();
      const c = text[i];
      if (c === '{' || c === '[') {
        if (++depth > 32) fail();
        i++;
        const result = c === '{' ? {} : [];
        const close = c === '{' ? '}' : ']';
        for (;;) {
          space();
          if (text[i] === close) {
            i++;
            break;
          }
          if (c === '{') {
            const name = text[i] === '"' || text[i] === "'" ? string() : word();
            space();
            if (text[i++] !== ':') fail();
            result[name] = value();
          } else {
            result.push(value());
          }
          space();
          if (text[i] === ',') i++;
          else if (text[i] !== close) fail();
        }
        depth--;
        return result;
      }
      if (c === '"' || c === "'") return string();
      const token = word();
      if (token === 'true') return true;
      if (token === 'false') return false;
      if (token === 'null' || token === 'undefined') return null;
      return /^-?\d+(\.\d+)?$/.test(token) ? Number(token) : token;
    };
    try {
      const result = value();
      space();
      return i === text.length ? result : null;
    } catch (e) {
      return null;
    }
  }

  function objectOf(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : {};
  }

  function textOf(value) {
    return typeof value === 'string' ? value : '';
  }

  // ---------------------------------------------------------------------------
  // Reading a player

  function isRtmpAddress(text) {
    return /^\s*rtm(p[a-z]*|fp):/i.test(textOf(text));
  }

  function isSwfAddress(text) {
    return /\.swf(\?|#|$)/i.test((text || '').trim());
  }

  function paramsOf(element) {
    return [...element.children].filter((child) => child.localName === 'param');
  }

  function paramValue(element, name) {
    const param = paramsOf(element).find((p) => (p.getAttribute('name') || '').trim().toLowerCase() === name);
    return param ? param.getAttribute('value') : null;
  }

  // A flash player by its type or class id; an object or embed without
  // either is one too when the movie it loads is an swf file (the embed
  // code most video sites handed out).
  function isFlash(element) {
    const type = (element.getAttribute('type') || '').trim().toLowerCase();
    const classId = (element.getAttribute('classid') || '').trim().toLowerCase();
    if (type === FLASH_TYPE || classId === FLASH_CLASS_ID) return true;
    if (type !== '' || classId !== '') return false;
    const movie = element.localName === 'embed'
        ? element.getAttribute('src')
        : element.getAttribute('data') || paramValue(element, 'movie') || paramValue(element, 'src');
    return isSwfAddress(movie);
  }

  // The outermost flash players in a document. A flash player inside a
  // video or audio element is that element's fallback content, never shown
  // where the element plays; a player nested in another is a part of it
  // and goes with it.
  function flashPlayersIn(root) {
    const flash = [...root.querySelectorAll('object, embed')]
        .filter((element) => isFlash(element) && element.parentElement.closest('video, audio') === null);
    return flash.filter((p) => !flash.some((other) => other !== p && other.contains(p)));
  }

  // The player's movie addresses, flashvars and base, from the player and
  // every element inside it: a player written for several browsers nests an
  // embed in its object, and either may carry what the other lacks.
  function readPlayer(player) {
    const movies = [];
    const flashvars = [];
    let base = null;
    const parts = [player, ...player.querySelectorAll('object, embed, param')];
    for (const part of parts) {
      if (part.localName === 'object') {
        movies.push(part.getAttribute('data'));
      } else if (part.localName === 'embed') {
        movies.push(part.getAttribute('src'));
        flashvars.push(part.getAttribute('flashvars'));
        if (base === null) base = part.getAttribute('base');
      } else if (part.localName === 'param') {
        const name = (part.getAttribute('name') || '').trim().toLowerCase();
        const value = part.getAttribute('value');
        if (name === 'movie' || name === 'src') movies.push(value);
        else if (name === 'flashvars') flashvars.push(value);
        else if (name === 'base' && base === null) base = value;
      }
    }
    const found = movies.filter((m) => m !== null && m.trim() !== '');
    // Flash handed the movie's query to the player as variables too; the
    // flashvars come first.
    const vars = [];
    for (const text of flashvars) if (text !== null) vars.push(...parseVars(text));
    for (const movie of found) vars.push(...parseVars(queryOf(movie)));
    return { movies: found, vars, base };
  }

  // How the player's addresses resolve. A relative address in the flashvars
  // was relative to the HTML page, not to the swf; the flash base param
  // (resolved, like "." for the swf's folder, against the movie) replaced
  // the page, and JW Player took netstreambasepath for its own.
  function baseOf(found, vars, page) {
    const movie = found.movies.map((m) => webAddress(m, page)).find((url) => url !== null) || null;
    let base = page;
    if (found.base !== null && found.base.trim() !== '') {
      base = webAddress(found.base, movie || page);
    }
    const streamBase = vars.get('netstreambasepath');
    if (streamBase !== undefined) base = webAddress(unwrapValue(streamBase), page) || base;
    return { movie, base };
  }

  // The address a value names, if it may be played. A relative value needs
  // the base. A value of a stream variable that has no extension (or a
  // script's) is taken only when written as a whole web address: live
  // servers commonly serve HLS or FLV at such addresses, and the player
  // would have fetched exactly that; should it be no video, the video's
  // watch says so. A bare word or relative path without an extension is how
  // players are given ids and names on RTMP servers, and resolving it
  // against the page would ask for an address the page never meant.
  // Values starting with "#" are Uppod's encoded strings; JSON is read as
  // a configuration elsewhere.
  function streamAddress(text, base, named) {
    const value = unwrapValue(textOf(text));
    if (value === '' || /^[#{[]/.test(value)) return null;
    const whole = /^[a-z][a-z0-9+.-]*:/i.test(value) || value.startsWith('//');
    if (!whole && base === null) return null;
    const url = webAddress(value, value.startsWith('//') || !whole ? base : null);
    if (url === null) return null;
    const kind = addressKind(url);
    if (kind === 'stream') return url;
    return kind === 'unknown' && named && whole ? url : null;
  }

  // Flowplayer 3 (and 2): config= holds the configuration as JSON or a
  // JavaScript object. The clip's properties apply to every playlist entry;
  // a playlist entry may be a string. Pictures in the playlist are splash
  // screens, and a clip served by an RTMP provider (or Flowplayer 2's
  // streamingServerURL) is a name on that server.
  function flowplayerStreams(text, base) {
    const config = parseLoose(text.trim());
    if (config === null || typeof config !== 'object' || Array.isArray(config)) return [];
    const clip = objectOf(config.clip);
    const plugins = objectOf(config.plugins);
    const streams = [];
    let playlist = config.playlist !== undefined ? config.playlist : config.playList;
    if (typeof playlist === 'string') {
      const url = streamAddress(playlist, base, false);
      return url ? [url] : [];
    }
    if (!Array.isArray(playlist)) {
      playlist = clip.url !== undefined ? [clip] : config.videoFile !== undefined ? [{ url: config.videoFile }] : [];
    }
    const rtmpServer = isRtmpAddress(config.streamingServerURL) || isRtmpAddress(config.streamingServer);
    for (const item of playlist) {
      const entry = Object.assign({}, clip, typeof item === 'string' ? { url: item } : objectOf(item));
      const provider = textOf(entry.provider);
      const plugin = objectOf(plugins[provider]);
      const rtmp = rtmpServer || provider.toLowerCase() === 'rtmp'
          || isRtmpAddress(entry.netConnectionUrl) || isRtmpAddress(plugin.netConnectionUrl)
          || /rtmp/i.test(textOf(plugin.url));
      if (rtmp) continue;
      // baseUrl is prefixed to a relative url, with a "/" between them.
      let entryBase = base;
      const baseUrl = unwrapValue(textOf(entry.baseUrl || entry.baseURL || config.baseURL));
      if (baseUrl !== '') entryBase = webAddress(baseUrl.endsWith('/') ? baseUrl : baseUrl + '/', base);
      const url = streamAddress(textOf(entry.url), entryBase, true);
      if (url !== null) streams.push(url);
    }
    return streams;
  }

  // Any other inline JSON value (JW Player 6's playlist with its sources,
  // Uppod's playlist): the file, src or url of each object, unless the
  // object's type, provider or streamer makes it RTMP.
  function jsonStreams(text, base) {
    const streams = [];
    const walk = (value, depth) => {
      if (depth > 16 || value === null || typeof value !== 'object') return;
      if (!Array.isArray(value)) {
        const kind = (textOf(value.type) + ' ' + textOf(value.provider)).toLowerCase();
        if (!/rtmp/.test(kind) && !isRtmpAddress(value.streamer)) {
          for (const name of ['file', 'src', 'url']) {
            const url = streamAddress(textOf(value[name]), base, true);
            if (url !== null) streams.push(url);
          }
        }
      }
      for (const key of Object.keys(value)) walk(value[key], depth + 1);
    };
    walk(parseLoose(text.trim()), 0);
    return streams;
  }

  // The stream to play (or null), and the site to link to.
  function findStream(player, page) {
    const found = readPlayer(player);
    const vars = new Map();
    for (const [name, value] of found.vars) if (!vars.has(name)) vars.set(name, value);
    const { movie, base } = baseOf(found, vars, page);
    const site = page || (movie ? new URL('/', movie.origin) : null);
    const candidates = [];
    // An address of the player that is a stream itself.
    for (const address of found.movies) {
      const url = webAddress(address, page);
      if (url !== null && addressKind(url) === 'stream') candidates.push(url);
    }
    // JW Player: an RTMP streamer (or provider, or RTMP load balancing)
    // makes its file a name on the RTMP server; an http streamer is a
    // pseudo-streaming script that leaves the file a web address. Video.js's
    // flash tech names RTMP streams by rtmpConnection and rtmpStream.
    const provider = unwrapValue(vars.get('provider') || vars.get('type') || '').toLowerCase();
    const rtmp = isRtmpAddress(unwrapValue(vars.get('streamer') || ''))
        || /(^|\W)rtmp/.test(provider)
        || /^(true|1|yes)$/i.test((vars.get('rtmp.loadbalance') || '').trim())
        || vars.has('rtmpconnection');
    const foreign = FOREIGN_PROVIDERS.has(provider);
    for (const [name, value] of found.vars) {
      if (name === 'config') {
        candidates.push(...flowplayerStreams(value, base));
      } else if (name === 'streamname') {
        // Dreamweaver's FLV player appends ".flv" to the name it is given.
        const stream = unwrapValue(value);
        if (stream !== '') {
          const url = streamAddress(/\.flv$/i.test(stream) ? stream : stream + '.flv', base, true);
          if (url !== null) candidates.push(url);
        }
      } else if (STREAM_VARS.has(name) && !rtmp && !foreign) {
        if (/^\s*[{[]/.test(value)) {
          candidates.push(...jsonStreams(value, base));
          continue;
        }
        // Uppod takes alternatives as "first or second".
        for (const part of value.split(/\s+or\s+/)) {
          const url = streamAddress(part, base, true);
          if (url !== null) candidates.push(url);
        }
      } else if (PLAYLIST_VARS.has(name)) {
        const url = streamAddress(value, base, false);
        if (url !== null) candidates.push(url);
        else if (/^\s*[{[]/.test(value)) candidates.push(...jsonStreams(value, base));
      }
    }
    // Last, a whole stream address in any other variable (a player's HLS
    // source beside its RTMP one, say).
    for (const [name, value] of found.vars) {
      if (STREAM_VARS.has(name) || PLAYLIST_VARS.has(name) || name === 'config') continue;
      const text = unwrapValue(value);
      if (!/^(https?:)?\/\//i.test(text)) continue;
      const url = streamAddress(text, base, false);
      if (url !== null) candidates.push(url);
    }
    // An RTMP stream the engine cannot play is still the user's own
    // player's: the file itself, or the file on its streamer.
    const file = unwrapValue(vars.get('file') || vars.get('src') || '');
    const streamer = unwrapValue(vars.get('streamer') || '');
    let own = isRtmpAddress(file) ? file : null;
    if (own === null && isRtmpAddress(streamer) && file !== '' && !/^[a-z][a-z0-9+.-]*:/i.test(file)) {
      own = streamer.replace(/\/+$/, '') + '/' + file.replace(/^\/+/, '');
    }
    return { stream: candidates[0] || null, site, own: ownPlayerAddress(own) };
  }

  // ---------------------------------------------------------------------------
  // Players the channel's scripts would have built. Many channel lines wrote
  // their flash player from a script: document.write of its markup,
  // SWFObject, or a player's own set-up call. No script of the line runs in
  // the player page, so their text is read here as data: string literals,
  // numbers and literal objects, nothing ever evaluated. Whatever a script
  // builds from anything else (a variable, a call) is unknown, and a player
  // that depends on it names no stream.

  // Stands in written markup for a part the script computes. A private-use
  // character, which a page's own text hardly holds; where one does, that
  // value counts as unknown too, which may cost a stream, never misplace one.
  const UNKNOWN_MARK = '\ue000';
  // An unknown value in a literal object.
  const UNKNOWN = Object.freeze(Object.create(null));
  // Longer scripts are libraries, not a channel's player set-up.
  const MAX_SCRIPT_LENGTH = 512 * 1024;
  // Nested template literals or brackets deeper than this, or more calls
  // than this in one script, are no player's set-up.
  const MAX_NESTING = 16;
  const MAX_CALLS = 64;

  const SCRIPT_TYPE = /^((text|application)\/(x-)?(java|ecma|j|live)script(1\.\d)?)?$/;
  // Names after which a slash opens a regular expression, not a division.
  const BEFORE_EXPRESSION = new Set(['return', 'typeof', 'case', 'do', 'else', 'in', 'of', 'new', 'delete',
                                     'void', 'throw', 'instanceof', 'yield', 'await']);
  const NUMBER = /(?:0[xX][0-9a-fA-F]+|0[oO][0-7]+|0[bB][01]+|(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][+-]?\d+)?)/y;
  const NAME = /[A-Za-z_$\u0080-\uffff][\w$\u0080-\uffff]*/y;
  const REGEX = /\/(?:[^/\\[\n\r]|\\.|\[(?:[^\]\\\n\r]|\\.)*\])+\/[A-Za-z]*/y;
  const PUNCTUATOR = /(?:>>>=|\.\.\.|===|!==|\*\*=|<<=|>>=|>>>|&&=|\|\|=|\?\?=|=>|==|!=|<=|>=|&&|\|\||\?\?|\?\.|\+\+|--|[-+*/%&|^]=|\*\*|<<|>>|[\s\S])/y;
  const LINE_BREAK = /[\n\r\u2028\u2029]/;
  // Operators that bind as tightly as "+" or more: inside a term of a
  // concatenation they make the term unknown, not the whole.
  const TIGHT = new Set(['+', '.', '?.', '*', '/', '%', '**', '!', '~', '(', ')', '[', ']', '{', '}']);

  // The escape whose backslash is just before text[start]: its value and
  // the index past it, or null.
  function readEscape(text, start) {
    const c = text[start];
    const simple = { n: '\n', t: '\t', r: '\r', b: '\b', f: '\f', v: '\v' };
    if (c === undefined) return null;
    if (Object.prototype.hasOwnProperty.call(simple, c)) return { value: simple[c], end: start + 1 };
    if (c === '0' && !/[0-9]/.test(text[start + 1] || '')) return { value: '\0', end: start + 1 };
    if (c === 'u' && text[start + 1] === '{') {
      const close = text.indexOf('}', start);
      const hex = close < 0 ? '' : text.slice(start + 2, close);
      if (!/^[0-9a-f]{1,6}$/i.test(hex) || parseInt(hex, 16) > 0x10ffff) return null;
      return { value: String.fromCodePoint(parseInt(hex, 16)), end: close + 1 };
    }
    if (c === 'u' || c === 'x') {
      const length = c === 'u' ? 4 : 2;
      const hex = text.substr(start + 1, length);
      if (!/^[0-9a-f]+$/i.test(hex) || hex.length !== length) return null;
      return { value: String.fromCharCode(parseInt(hex, 16)), end: start + 1 + length };
    }
    // A line continuation: the break is no part of the string.
    if (c === '\r') return { value: '', end: text[start + 1] === '\n' ? start + 2 : start + 1 };
    if (LINE_BREAK.test(c)) return { value: '', end: start + 1 };
    return { value: c, end: start + 1 };
  }

  // The string literal that opens at text[start]: its value and the index
  // just past it, or null where it does not close (in a script, on its
  // line).
  function readString(text, start, oneLine) {
    const quote = text[start];
    let out = '';
    let i = start + 1;
    while (i < text.length && text[i] !== quote) {
      const c = text[i];
      if (oneLine && LINE_BREAK.test(c)) return null;
      if (c === '\\') {
        const escape = readEscape(text, i + 1);
        if (escape === null) return null;
        out += escape.value;
        i = escape.end;
      } else {
        out += c;
        i++;
      }
    }
    return i < text.length ? { value: out, end: i + 1 } : null;
  }

  // A template literal: its text, each substitution standing as unknown.
  function readTemplate(text, start, level) {
    let out = '';
    let i = start + 1;
    while (i < text.length && text[i] !== '`') {
      if (text[i] === '\\') {
        const escape = readEscape(text, i + 1);
        if (escape === null) return null;
        out += escape.value;
        i = escape.end;
      } else if (text.startsWith('${', i)) {
        const inner = tokenize(text, i + 2, level + 1);
        if (inner === null) return null;
        out += UNKNOWN_MARK;
        i = inner.end;
      } else {
        out += text[i++];
      }
    }
    return i < text.length ? { value: out, end: i + 1 } : null;
  }

  // The script's tokens, {kind, text, value, line}: kind 'string' (value:
  // its text; a template's substitutions unknown), 'number', 'name', 'regex'
  // or 'punct'; line tells a line break before it. Comments, the HTML
  // comment markers old pages wrap their scripts in among them, are left
  // out. A nested reading (a template's substitution) ends at the brace
  // that closes it. Returns {tokens, end}, or null for a broken template.
  function tokenize(text, start, level) {
    if (level > MAX_NESTING) return null;
    const tokens = [];
    let i = start;
    let line = false;
    let depth = 0;
    const push = (kind, raw, value) => {
      tokens.push({ kind, text: raw, value, line });
      line = false;
    };
    // A slash after a value divides; elsewhere it opens a regular expression.
    const afterValue = () => {
      const last = tokens[tokens.length - 1];
      if (!last) return false;
      if (last.kind === 'name') return !BEFORE_EXPRESSION.has(last.text);
      if (last.kind === 'punct') return last.text === ')' || last.text === ']' || last.text === '}';
      return true;
    };
    const sticky = (pattern) => {
      pattern.lastIndex = i;
      const match = pattern.exec(text);
      return match ? match[0] : null;
    };
    while (i < text.length) {
      const c = text[i];
      if (LINE_BREAK.test(c)) {
        line = true;
        i++;
        continue;
      }
      if (/\s/.test(c)) {
        i++;
        continue;
      }
      if (text.startsWith('//', i) || text.startsWith('<!--', i)
          || ((line || tokens.length === 0) && text.startsWith('-->', i))) {
        while (i < text.length && !LINE_BREAK.test(text[i])) i++;
        continue;
      }
      if (text.startsWith('/*', i)) {
        const end = text.indexOf('*/', i + 2);
        if (end < 0) break;
        if (LINE_BREAK.test(text.slice(i, end))) line = true;
        i = end + 2;
        continue;
      }
      if (c === '"' || c === "'") {
        const read = readString(text, i, true);
        if (read === null) {
          push('punct', c);
          i++;
        } else {
          push('string', text.slice(i, read.end), read.value);
          i = read.end;
        }
        continue;
      }
      if (c === '`') {
        const read = readTemplate(text, i, level);
        if (read === null) return null;
        push('string', text.slice(i, read.end), read.value);
        i = read.end;
        continue;
      }
      let raw = /[0-9.]/.test(c) ? sticky(NUMBER) : null;
      if (raw !== null && raw !== '.') {
        push('number', raw);
        i += raw.length;
        continue;
      }
      raw = sticky(NAME);
      if (raw !== null) {
        push('name', raw);
        i += raw.length;
        continue;
      }
      raw = c === '/' && !afterValue() ? sticky(REGEX) : null;
      if (raw !== null) {
        push('regex', raw);
        i += raw.length;
        continue;
      }
      raw = sticky(PUNCTUATOR);
      i += raw.length;
      if (level > 0 && raw === '{') depth++;
      if (level > 0 && raw === '}' && depth-- === 0) return { tokens, end: i };
      push('punct', raw);
    }
    return level > 0 ? null : { tokens, end: i };
  }

  function isPunct(token, text) {
    return token !== undefined && token.kind === 'punct' && token.text === text;
  }

  function isName(token, text) {
    return token !== undefined && token.kind === 'name' && token.text === text;
  }

  const OPENERS = new Set(['(', '[', '{']);
  const CLOSERS = new Set([')', ']', '}']);

  // The index just past the bracket that closes the one at tokens[start],
  // or -1.
  function closingToken(tokens, start) {
    let depth = 0;
    for (let i = start; i < tokens.length; i++) {
      if (tokens[i].kind !== 'punct') continue;
      if (OPENERS.has(tokens[i].text)) depth++;
      else if (CLOSERS.has(tokens[i].text) && --depth === 0) return i + 1;
    }
    return -1;
  }

  // The tokens split at the separators outside brackets.
  function splitTop(tokens, separator) {
    const parts = [];
    let from = 0;
    let depth = 0;
    tokens.forEach((token, i) => {
      if (token.kind !== 'punct') return;
      if (OPENERS.has(token.text)) depth++;
      else if (CLOSERS.has(token.text)) depth--;
      else if (token.text === separator && depth === 0) {
        parts.push(tokens.slice(from, i));
        from = i + 1;
      }
    });
    parts.push(tokens.slice(from));
    return parts;
  }

  // The arguments of the call whose "(" is tokens[open], each its tokens,
  // and the index past the ")"; null where the call does not close.
  function callAt(tokens, open) {
    if (!isPunct(tokens[open], '(')) return null;
    const end = closingToken(tokens, open);
    if (end < 0) return null;
    const inside = tokens.slice(open + 1, end - 1);
    const args = inside.length === 0 ? [] : splitTop(inside, ',');
    if (args.length > 0 && args[args.length - 1].length === 0) args.pop();
    return { args, end };
  }

  // Where an expression starting at tokens[start] ends: at a ";" or "," or
  // a closing bracket outside its own brackets, or at a line break that
  // JavaScript would end the statement at.
  function expressionEnd(tokens, start) {
    let depth = 0;
    for (let i = start; i < tokens.length; i++) {
      const token = tokens[i];
      if (i > start && depth === 0 && token.line && token.kind !== 'punct' && tokens[i - 1].kind !== 'punct') {
        return i;
      }
      if (token.kind !== 'punct') continue;
      if (OPENERS.has(token.text)) depth++;
      else if (CLOSERS.has(token.text) && --depth < 0) return i;
      else if (depth === 0 && (token.text === ';' || token.text === ',')) return i;
    }
    return tokens.length;
  }

  function numberOf(text) {
    const value = Number(text.replace(/_/g, ''));
    return Number.isFinite(value) ? value : NaN;
  }

  // The text an expression makes when it is string literals and numbers
  // joined by "+" (bracketed or not), as JavaScript joins them; every other
  // term (a name, a call, a member) stands as UNKNOWN_MARK, and so does the
  // whole where an operator binding more loosely than "+" joins it.
  function stringValue(tokens, nesting) {
    nesting = nesting || 0;
    if (nesting > MAX_NESTING) return UNKNOWN_MARK;
    let depth = 0;
    for (const token of tokens) {
      if (token.kind === 'name' && depth === 0 && (token.text === 'in' || token.text === 'instanceof')) {
        return UNKNOWN_MARK;
      }
      if (token.kind !== 'punct') continue;
      if (OPENERS.has(token.text)) depth++;
      else if (CLOSERS.has(token.text)) depth--;
      else if (depth === 0 && !TIGHT.has(token.text)) return UNKNOWN_MARK;
    }
    let text = null;
    let number = null;
    for (const term of splitTop(tokens, '+')) {
      const value = termValue(term, nesting);
      if (text === null && typeof value === 'number') {
        number = number === null ? value : number + value;
      } else {
        if (text === null) text = number === null ? '' : String(number);
        text += String(value);
      }
    }
    return text !== null ? text : String(number);
  }

  function termValue(term, nesting) {
    if (term.length === 1 && term[0].kind === 'string') return term[0].value;
    if (term.length === 1 && term[0].kind === 'number') return numberOf(term[0].text);
    if (term.length > 2 && isPunct(term[0], '(') && closingToken(term, 0) === term.length) {
      return stringValue(term.slice(1, -1), nesting + 1);
    }
    return UNKNOWN_MARK;
  }

  // A literal value: strings (joined as above), numbers, booleans, null,
  // and arrays and objects of them; UNKNOWN for anything else, and for a
  // string with an unknown part.
  function literalOf(tokens, depth) {
    depth = depth || 0;
    if (depth > 32 || tokens.length === 0) return UNKNOWN;
    const first = tokens[0];
    if ((isPunct(first, '{') || isPunct(first, '[')) && closingToken(tokens, 0) === tokens.length) {
      const items = splitTop(tokens.slice(1, -1), ',').filter((item) => item.length > 0);
      if (first.text === '[') return items.map((item) => literalOf(item, depth + 1));
      const result = {};
      for (const item of items) {
        // Shorthand names, methods, spreads and computed names are unknown.
        const key = item[0];
        if (item.length < 3 || !isPunct(item[1], ':')) continue;
        if (key.kind !== 'name' && key.kind !== 'string' && key.kind !== 'number') continue;
        const name = key.kind === 'string' ? key.value : key.text;
        if (name === '__proto__' || name.includes(UNKNOWN_MARK)) continue;
        result[name] = literalOf(item.slice(2), depth + 1);
      }
      return result;
    }
    if (tokens.length === 1 && first.kind === 'name') {
      const words = { true: true, false: false, null: null, undefined: null };
      return Object.prototype.hasOwnProperty.call(words, first.text) ? words[first.text] : UNKNOWN;
    }
    if (tokens.length === 1 && first.kind === 'number') return numberOf(first.text);
    if (tokens.length === 2 && isPunct(first, '-') && tokens[1].kind === 'number') return -numberOf(tokens[1].text);
    const text = stringValue(tokens);
    return text.includes(UNKNOWN_MARK) ? UNKNOWN : text;
  }

  // The value without its unknown parts.
  function known(value) {
    if (value === UNKNOWN) return undefined;
    if (Array.isArray(value)) return value.map(known).filter((v) => v !== undefined);
    if (value !== null && typeof value === 'object') {
      const result = {};
      for (const key of Object.keys(value)) {
        const part = known(value[key]);
        if (part !== undefined) result[key] = part;
      }
      return result;
    }
    return value;
  }

  // A string, number or boolean as flash got it, else null.
  function scalarText(value) {
    return typeof value === 'string' || typeof value === 'boolean' || (typeof value === 'number' && !isNaN(value))
        ? String(value) : null;
  }

  // The name, value pairs of a literal object whose values are plain.
  function scalarPairs(value) {
    if (value === null || value === UNKNOWN || typeof value !== 'object' || Array.isArray(value)) return [];
    return Object.keys(value).map((name) => [name, scalarText(value[name])]).filter(([, text]) => text !== null);
  }

  // ---------------------------------------------------------------------------
  // What the scripts describe, as the flash element they would have made.
  // It is made in a document of its own that shows nothing, loads nothing
  // and runs nothing, and is read by the same reading as a player written
  // in the line.

  const detached = document.implementation.createHTMLDocument('');

  function setAttributeSafely(element, name, value) {
    if (value === null || value === undefined || /^on/i.test(name)) return;
    try {
      element.setAttribute(name, String(value));
    } catch (e) {
      // Not a name an attribute may have.
    }
  }

  // An object (with params) or embed (with attributes) of the flash type.
  function flashElement(tag, attributes, params) {
    const element = detached.createElement(tag);
    element.setAttribute('type', FLASH_TYPE);
    for (const [name, value] of attributes) setAttributeSafely(element, name, value);
    for (const [name, value] of params) {
      if (value === null) continue;
      const param = detached.createElement('param');
      param.setAttribute('name', name);
      param.setAttribute('value', value);
      element.appendChild(param);
    }
    return element;
  }

  // Flashvars as SWFObject joined them: name=value, nothing escaped.
  function joinVars(pairs) {
    return pairs.map(([name, value]) => name + '=' + value).join('&');
  }

  // Flashvars as the players' own embedders joined them, every value
  // escaped; objects and arrays as JSON.
  function encodeVars(config) {
    const pairs = [];
    for (const name of Object.keys(config)) {
      const value = config[name];
      const text = value !== null && typeof value === 'object' ? JSON.stringify(value) : scalarText(value);
      if (text !== null) pairs.push(name + '=' + encodeURIComponent(text));
    }
    return pairs.join('&');
  }

  function joinNonEmpty(texts) {
    return texts.filter((text) => typeof text === 'string' && text !== '').join('&');
  }

  // The literal string of an argument, or null.
  function stringArgument(tokens) {
    if (!tokens) return null;
    const value = literalOf(tokens);
    return typeof value === 'string' ? value : null;
  }

  // What remains known of a written value: the &-separated pieces without
  // an unknown part. A flash movie's address or flashvars lose what the
  // script computed, and keep the rest.
  function knownPieces(value) {
    return value.split('&').filter((piece) => !piece.includes(UNKNOWN_MARK)).join('&');
  }

  function dropUnknown(element) {
    for (const part of [element, ...element.querySelectorAll('*')]) {
      for (const attribute of [...part.attributes]) {
        if (attribute.value.includes(UNKNOWN_MARK)) part.setAttribute(attribute.name, knownPieces(attribute.value));
      }
    }
    return element;
  }

  // swfobject 2: embedSWF(swf, id, width, height, version, expressInstall,
  // flashvars, params, attributes). Flashvars are an object, or (tolerated)
  // a string; params.flashvars goes first, as swfobject put it.
  function swfobjectPlayer(args) {
    const flashvars = literalOf(args[6] || []);
    const params = literalOf(args[7] || []);
    const paramPairs = scalarPairs(params).filter(([name]) => name.toLowerCase() !== 'flashvars');
    const vars = joinNonEmpty([
      scalarText(objectOf(params).flashvars),
      typeof flashvars === 'string' ? flashvars : joinVars(scalarPairs(flashvars)),
    ]);
    const attributes = [['data', stringArgument(args[0])], ['width', scalarText(literalOf(args[2] || []))],
                        ['height', scalarText(literalOf(args[3] || []))]];
    return flashElement('object', attributes, [...paramPairs, ['flashvars', vars || null]]);
  }

  // swfobject 2: createSWF(attributes, params, id).
  function createSwfPlayer(args) {
    const attributes = objectOf(literalOf(args[0] || []));
    const params = literalOf(args[1] || []);
    const pairs = scalarPairs(params);
    return flashElement('object', [['data', scalarText(attributes.data)], ['width', scalarText(attributes.width)],
                                   ['height', scalarText(attributes.height)]], pairs);
  }

  // SWFObject 1: new SWFObject(swf, id, width, height, version, colour),
  // then addVariable and addParam, and write(id) put its embed in place:
  // params became the embed's attributes, variables its flashvars.
  function swfObject1Player(args, calls) {
    const params = [];
    const vars = [];
    for (const call of calls) {
      const name = stringArgument(call.args[0]);
      const value = scalarText(literalOf(call.args[1] || []));
      if (name === null || value === null) continue;
      if (call.method === 'addVariable') vars.push([name, value]);
      else if (name.toLowerCase() === 'flashvars') vars.unshift([null, value]);
      else params.push([name, value]);
    }
    const flashvars = joinNonEmpty(vars.map(([name, value]) => (name === null ? value : name + '=' + value)));
    return flashElement('embed', [['src', stringArgument(args[0])], ['width', scalarText(literalOf(args[2] || []))],
                                  ['height', scalarText(literalOf(args[3] || []))], ...params,
                                  ['flashvars', flashvars || null]], []);
  }

  // JW Player 5's set-up, where it names its flash player: the options
  // became the flash player's flashvars, a flash mode's own config over them.
  function jwPlayer(config, marked) {
    const options = objectOf(known(config));
    const modes = Array.isArray(options.modes) ? options.modes.map(objectOf) : [];
    const mode = modes.find((m) => textOf(m.type).toLowerCase() === 'flash') || null;
    const swf = textOf(options.flashplayer) || (mode ? textOf(mode.src) : '');
    if (swf === '' && mode === null && !marked) return null;
    const vars = Object.assign({}, options, mode ? objectOf(mode.config) : {});
    for (const name of ['flashplayer', 'modes', 'width', 'height', 'events', 'players']) delete vars[name];
    return flashElement('object', [['data', swf || null], ['width', scalarText(options.width)],
                                   ['height', scalarText(options.height)]], [['flashvars', encodeVars(vars) || null]]);
  }

  // Flowplayer 3's flowplayer(id, swf or {src}, config or clip address):
  // the configuration went to the player as JSON in config=.
  function flowplayerPlayer(args) {
    const params = literalOf(args[1] || []);
    const swf = typeof params === 'string' ? params : scalarText(objectOf(params).src);
    // Flowplayer 5 and later take a configuration here: no flash at all.
    if (swf === null && params !== UNKNOWN) return null;
    let config = args[2] ? known(literalOf(args[2])) : undefined;
    if (typeof config === 'string') config = { clip: { url: config } };
    const vars = config !== null && typeof config === 'object' ? encodeVars({ config }) : '';
    const options = objectOf(known(params));
    return flashElement('object', [['data', swf], ['width', scalarText(options.width)],
                                   ['height', scalarText(options.height)]], [['flashvars', vars || null]]);
  }

  // The page's element of that id, where a player would have gone, or null.
  function placeOfId(id) {
    const element = typeof id === 'string' && id !== '' ? document.getElementById(id) : null;
    return element !== null && element !== document.body && document.body.contains(element) ? element : null;
  }

  function pageHasFlashMarker() {
    return document.documentElement.innerHTML.toLowerCase().includes(FLASH_TYPE);
  }

  // The players one script describes, each {element, anchor, place,
  // covers}: element is what the reading reads; place(node) puts node
  // where the player would have been: written markup after the script (a
  // script in the page's head wrote at the body's start), a player set up
  // in an element in place of that element (or of its content, as
  // SWFObject 1 and Flowplayer did); covers is the page's element the
  // player takes the place of, whose own players go with it.
  const READ_NAMES = new Set(['write', 'writeln', 'innerHTML', 'outerHTML', 'embedSWF', 'createSWF', 'SWFObject',
                              'jwplayer', 'flowplayer', '$f']);

  function scriptPlayers(script, afterScript) {
    const text = script.text;
    if (text.length > MAX_SCRIPT_LENGTH) return [];
    const read = tokenize(text, 0, 0);
    if (read === null) return [];
    const tokens = read.tokens;
    const players = [];
    const inElement = (element, id, replace) => {
      const target = placeOfId(id);
      if (target === null) {
        players.push({ element, anchor: script, place: afterScript, covers: null });
      } else if (replace) {
        players.push({ element, anchor: target, place: (node) => target.replaceWith(node), covers: target });
      } else {
        players.push({ element, anchor: target, place: (node) => target.replaceChildren(node), covers: target });
      }
    };
    let written = '';
    let calls = 0;
    for (let i = 0; i < tokens.length && calls < MAX_CALLS; i++) {
      const token = tokens[i];
      if (token.kind !== 'name' || !READ_NAMES.has(token.text)) continue;
      calls++;
      const member = isPunct(tokens[i - 1], '.') || isPunct(tokens[i - 1], '?.');
      if ((token.text === 'write' || token.text === 'writeln') && member && isName(tokens[i - 2], 'document')) {
        const call = callAt(tokens, i + 1);
        if (call === null) continue;
        written += call.args.map((arg) => stringValue(arg)).join('') + (token.text === 'writeln' ? '\n' : '');
      } else if ((token.text === 'innerHTML' || token.text === 'outerHTML') && member
                 && (isPunct(tokens[i + 1], '=') || isPunct(tokens[i + 1], '+='))
                 && isPunct(tokens[i - 2], ')') && isPunct(tokens[i - 4], '(')
                 && isName(tokens[i - 5], 'getElementById')) {
        // document.getElementById(id).innerHTML = markup
        const id = stringArgument(tokens.slice(i - 3, i - 2));
        const end = expressionEnd(tokens, i + 2);
        for (const element of writtenPlayers(stringValue(tokens.slice(i + 2, end)))) {
          inElement(element, id, token.text === 'outerHTML');
        }
      } else if ((token.text === 'embedSWF' || token.text === 'createSWF') && member) {
        const call = callAt(tokens, i + 1);
        if (call === null) continue;
        if (token.text === 'embedSWF') inElement(swfobjectPlayer(call.args), stringArgument(call.args[1]), true);
        else inElement(createSwfPlayer(call.args), stringArgument(call.args[2]), true);
      } else if (token.text === 'SWFObject' && (isName(tokens[i - 1], 'new') || (member && isName(tokens[i - 3], 'new')))) {
        const call = callAt(tokens, i + 1);
        if (call === null) continue;
        const found = swfObject1Calls(tokens, i, call.end);
        if (found.id !== undefined) inElement(swfObject1Player(call.args, found.calls), found.id, false);
      } else if (token.text === 'jwplayer' && !member) {
        const call = callAt(tokens, i + 1);
        if (call === null || !isPunct(tokens[call.end], '.') || !isName(tokens[call.end + 1], 'setup')) continue;
        const setup = callAt(tokens, call.end + 2);
        if (setup === null) continue;
        const marked = text.toLowerCase().includes('.swf') || pageHasFlashMarker();
        const element = jwPlayer(literalOf(setup.args[0] || []), marked);
        if (element !== null) inElement(element, stringArgument(call.args[0]), true);
      } else if ((token.text === 'flowplayer' || token.text === '$f') && !member) {
        const call = callAt(tokens, i + 1);
        const element = call !== null && call.args.length >= 2 ? flowplayerPlayer(call.args) : null;
        if (element !== null) inElement(element, stringArgument(call.args[0]), false);
      }
    }
    for (const element of writtenPlayers(written)) {
      players.push({ element, anchor: script, place: afterScript, covers: null });
    }
    return players;
  }

  // The calls made on a SWFObject built at tokens[at] (its constructor's
  // call ending at end): addVariable and addParam, through the name it is
  // given or chained, up to its write, whose id is returned.
  function swfObject1Calls(tokens, at, end) {
    let name = null;
    let k = at - 1;
    while (isPunct(tokens[k], '.') || (tokens[k] && tokens[k].kind === 'name' && !isName(tokens[k], 'new'))) k--;
    if (isName(tokens[k], 'new') && isPunct(tokens[k - 1], '=') && tokens[k - 2] && tokens[k - 2].kind === 'name') {
      name = tokens[k - 2].text;
    }
    const calls = [];
    const method = (i) => tokens[i] && tokens[i].kind === 'name' ? tokens[i].text : '';
    if (isPunct(tokens[end], '.') && method(end + 1) === 'write') {
      const call = callAt(tokens, end + 2);
      return { calls, id: call ? stringArgument(call.args[0]) : undefined };
    }
    for (let i = end; name !== null && i + 3 < tokens.length; i++) {
      if (!isName(tokens[i], name)) continue;
      // Given to another player: what follows is that one's.
      if (isPunct(tokens[i + 1], '=')) break;
      if (!isPunct(tokens[i + 1], '.')) continue;
      const call = callAt(tokens, i + 3);
      if (call === null) continue;
      if (method(i + 2) === 'addVariable' || method(i + 2) === 'addParam') {
        calls.push({ method: method(i + 2), args: call.args });
      } else if (method(i + 2) === 'write') {
        return { calls, id: stringArgument(call.args[0]) };
      }
    }
    return { calls, id: undefined };
  }

  // The flash players in markup a script writes, parsed where nothing of it
  // runs or loads, with what the script computed left out.
  function writtenPlayers(markup) {
    if (markup.replace(new RegExp(UNKNOWN_MARK, 'g'), '').trim() === '') return [];
    const parsed = new DOMParser().parseFromString(markup, 'text/html');
    return flashPlayersIn(parsed).map(dropUnknown);
  }

  // Every player the page's inline scripts describe, in the page's order.
  // A script inside a flash player or a video goes with it.
  function playersOfScripts() {
    const players = [];
    if (document.body === null) return players;
    let headCursor = null;
    for (const script of document.querySelectorAll('script:not([src])')) {
      if (!SCRIPT_TYPE.test((script.getAttribute('type') || '').trim().toLowerCase())) continue;
      if (script.closest('object, embed, video, audio') !== null) continue;
      let cursor = script;
      const afterScript = (node) => {
        if (!document.body.contains(script)) {
          if (headCursor === null) document.body.prepend(node);
          else headCursor.after(node);
          headCursor = node;
          return;
        }
        cursor.after(node);
        cursor = node;
      };
      try {
        players.push(...scriptPlayers(script, afterScript));
      } catch (e) {
        // A script this reading cannot follow leaves the others' players
        // and the line's own to be shown.
      }
    }
    return players;
  }

  // ---------------------------------------------------------------------------
  // What replaces a player

  // The player's width or height in pixels ("590" or "590px"), else the
  // browser area's: a percentage has nothing to be measured against in a
  // page that holds only this player.
  function pixels(player, attribute, fallback) {
    const match = /^\s*(\d{1,5})(px)?\s*$/i.exec(player.getAttribute(attribute) || '');
    const value = match ? parseInt(match[1], 10) : 0;
    return value > 0 ? value : fallback;
  }

  function sizeBox(box, width, height) {
    box.style.display = 'block';
    box.style.boxSizing = 'border-box';
    box.style.width = width + 'px';
    box.style.height = height + 'px';
  }

  function makeVideo(width, height, stream) {
    const video = document.createElement('video');
    // Muted, because browsers start only silent videos by themselves; the
    // property too, since the attribute alone does not mute an element that
    // already exists. The controls let the user turn the sound on.
    video.setAttribute('controls', '');
    video.setAttribute('autoplay', '');
    video.setAttribute('muted', '');
    video.setAttribute('playsinline', '');
    video.muted = true;
    sizeBox(video, width, height);
    // Black bars where the picture's shape differs from the player's.
    video.style.background = '#000';
    video.src = stream.href;
    return video;
  }

  // The player page the program found beside the flash player, written as
  // the program writes one itself.
  function makeFrame(address) {
    const frame = document.createElement('iframe');
    frame.setAttribute('src', address.href);
    frame.setAttribute('width', String(FALLBACK_WIDTH));
    frame.setAttribute('height', String(FALLBACK_HEIGHT));
    frame.setAttribute('frameborder', '0');
    frame.setAttribute('scrolling', 'no');
    frame.setAttribute('allowfullscreen', '');
    frame.setAttribute('allow', 'autoplay; fullscreen; encrypted-media');
    frame.setAttribute('sandbox', 'allow-scripts allow-same-origin allow-presentation');
    frame.setAttribute('style', 'display:block;border:0');
    return frame;
  }

  // Suits the program's dark window rather than a white page.
  function paintNotice(notice) {
    notice.style.background = '#141414';
    notice.style.color = '#909090';
    notice.style.font = '14px sans-serif';
    notice.style.textAlign = 'center';
  }

  function makeSiteLink(site) {
    const link = document.createElement('a');
    link.href = site.href;
    link.textContent = SITE_LINK_TEXT;
    link.style.color = '#c8c8c8';
    return link;
  }

  function makeNotice(width, height, site) {
    const notice = document.createElement('div');
    sizeBox(notice, width, height);
    paintNotice(notice);
    notice.style.padding = '24px';
    notice.style.display = 'flex';
    notice.style.flexDirection = 'column';
    notice.style.justifyContent = 'center';
    notice.style.alignItems = 'center';
    const text = document.createElement('p');
    text.textContent = NO_FLASH_TEXT;
    notice.appendChild(text);
    // The player came from the channel's site, whose own pages may still
    // play the channel some other way.
    if (site !== null) notice.appendChild(makeSiteLink(site));
    return notice;
  }

  // ---------------------------------------------------------------------------
  // Watching videos

  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement
        || document.webkitCurrentFullScreenElement || null;
  }

  function settle(result) {
    if (result && typeof result.catch === 'function') result.catch(() => {});
  }

  function toggleFullscreen(video) {
    if (fullscreenElement() !== null) {
      const exit = document.exitFullscreen || document.webkitExitFullscreen || document.webkitCancelFullScreen;
      if (exit) settle(exit.call(document));
      return;
    }
    const enter = video.requestFullscreen || video.webkitRequestFullscreen || video.webkitEnterFullscreen;
    if (enter) settle(enter.call(video));
  }

  // What a fresh copy of a video needs: its plain attributes and its
  // sources, never handlers. Kept as data, since a copied media element
  // would start loading before it is shown.
  const VIDEO_ATTRIBUTES = ['src', 'controls', 'autoplay', 'muted', 'playsinline', 'loop', 'preload',
                            'poster', 'width', 'height', 'style', 'class', 'id', 'title'];
  const SOURCE_ATTRIBUTES = ['src', 'type', 'media'];

  function attributesOf(element, names) {
    return names.filter((n) => element.hasAttribute(n)).map((n) => [n, element.getAttribute(n)]);
  }

  function recipeOf(video) {
    return {
      kind: video.localName,
      attributes: attributesOf(video, VIDEO_ATTRIBUTES),
      sources: [...video.querySelectorAll('source')].map((s) => attributesOf(s, SOURCE_ATTRIBUTES)),
    };
  }

  function videoFrom(recipe) {
    const video = document.createElement(recipe.kind === 'audio' ? 'audio' : 'video');
    for (const [name, value] of recipe.attributes) if (name !== 'src') video.setAttribute(name, value);
    video.muted = video.hasAttribute('muted');
    for (const attributes of recipe.sources) {
      const source = document.createElement('source');
      for (const [name, value] of attributes) source.setAttribute(name, value);
      video.appendChild(source);
    }
    const src = recipe.attributes.find(([name]) => name === 'src');
    if (src) video.setAttribute('src', src[1]);
    return video;
  }

  // The site of a dead video's notice: the channel page, else the stream's.
  function siteOfVideo(video, page) {
    if (page !== null) return page;
    const source = video.querySelector('source[src]');
    const url = webAddress(video.getAttribute('src') || (source ? source.getAttribute('src') : ''), null);
    return url ? new URL('/', url.origin) : null;
  }

  // ---------------------------------------------------------------------------
  // The user's own player. The page cannot call the program; it navigates to
  // an action address the program never loads, with the key the program
  // gave this page, on the user's click. The program checks the address again.

  function ownPlayerAddress(text) {
    return typeof text === 'string' && /^(https?|rtmp[est]?):\/\/[^\s]+$/i.test(text.trim()) ? text.trim() : null;
  }

  function handOver(action, address) {
    location.href = 'zirta-stream:' + action + '?k=' + encodeURIComponent(streamKey)
        + '&u=' + encodeURIComponent(address);
  }

  function addOwnPlayerButtons(notice, address) {
    notice.setAttribute('data-zirta-stream', address);
    [[OWN_PLAYER_TEXT, 'open', -1], [COPY_ADDRESS_TEXT, 'copy', 1]].forEach(([text, action, side]) => {
      const button = makeNoticeButton(text, OWN_PLAYER_WIDTH, OWN_PLAYER_HEIGHT,
                                      ['#202020', '#b0b0b0', '#404040', '12px sans-serif'],
                                      () => handOver(action, address));
      button.style.left = side < 0 ? 'calc(50% - ' + (OWN_PLAYER_WIDTH + 5) + 'px)' : 'calc(50% + 5px)';
      button.style.bottom = OWN_PLAYER_BOTTOM + 'px';
      notice.appendChild(button);
    });
  }

  // A button of a notice, placed by the caller: its size, its look
  // (background, text colour, border colour, font) and what a click does.
  function makeNoticeButton(text, width, height, [background, colour, border, font], onClick) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.style.position = 'absolute';
    button.style.width = width + 'px';
    button.style.height = height + 'px';
    button.style.margin = '0';
    button.style.padding = '0';
    button.style.boxSizing = 'border-box';
    button.style.background = background;
    button.style.color = colour;
    button.style.border = '1px solid ' + border;
    button.style.borderRadius = '3px';
    button.style.font = font;
    button.style.cursor = 'pointer';
    button.addEventListener('click', onClick);
    return button;
  }

  // The notice for a video that does not play. The text sits above the
  // centre, the retry button on it, the link below.
  function makeDeadNotice(width, height, site, retry) {
    const notice = document.createElement('div');
    sizeBox(notice, width, height);
    paintNotice(notice);
    notice.style.position = 'relative';
    notice.style.overflow = 'hidden';
    const text = document.createElement('p');
    text.textContent = DEAD_TEXT;
    text.style.position = 'absolute';
    text.style.left = '0';
    text.style.right = '0';
    text.style.bottom = 'calc(50% + ' + (RETRY_HEIGHT / 2 + 12) + 'px)';
    text.style.margin = '0';
    text.style.padding = '0 24px';
    notice.appendChild(text);
    const button = makeNoticeButton(RETRY_TEXT, RETRY_WIDTH, RETRY_HEIGHT,
                                    ['#2a2a2a', '#c8c8c8', '#505050', '14px sans-serif'], retry);
    button.style.left = 'calc(50% - ' + RETRY_WIDTH / 2 + 'px)';
    button.style.top = 'calc(50% - ' + RETRY_HEIGHT / 2 + 'px)';
    notice.appendChild(button);
    if (site !== null) {
      const link = makeSiteLink(site);
      link.style.position = 'absolute';
      link.style.left = '0';
      link.style.right = '0';
      link.style.top = 'calc(50% + ' + (RETRY_HEIGHT / 2 + 12) + 'px)';
      notice.appendChild(link);
    }
    return notice;
  }

  // Stops a video's download for good, so a stalled connection is let go.
  function unload(video) {
    video.pause();
    video.removeAttribute('src');
    for (const source of video.querySelectorAll('source')) source.remove();
    video.load();
  }

  // A video is dead when it fails (its own error, or every source failing),
  // shows no frame within WATCH_MS of its start, or makes no progress for
  // WATCH_MS while it plays (not paused by the user, not ended, the page in
  // view: a hidden page may be held back by the engine). A radio's audio
  // has no frame to show: its sound counts once its time moves on.
  function watchVideo(video, page, deadAlready) {
    const sound = video.localName === 'audio';
    let advanced = false;
    const recipe = recipeOf(video);
    const size = [pixels(video, 'width', 0), pixels(video, 'height', 0)];
    let started = performance.now();
    let lastTime = video.currentTime;
    let lastProgress = started;
    let timer = null;

    const die = () => {
      if (timer === null) return;
      clearInterval(timer);
      timer = null;
      video.removeEventListener('error', die);
      video.removeEventListener('error', sourceFailed, true);
      // A sound's controls are a strip too low for the notice: it takes the
      // station's whole box instead (title and picture go with it, and a
      // retry brings them back), or the size of a video where there is none.
      const station = sound ? video.closest('[data-station]') : null;
      const place = station || video;
      const box = place.getBoundingClientRect();
      const [width, height] = sound && station === null ? [FALLBACK_WIDTH, FALLBACK_HEIGHT]
          : [Math.round(box.width) || size[0] || FALLBACK_WIDTH, Math.round(box.height) || size[1] || FALLBACK_HEIGHT];
      const site = siteOfVideo(video, page);
      const firstSource = video.querySelector('source[src]');
      const stream = ownPlayerAddress(video.currentSrc || video.getAttribute('src')
          || (firstSource ? firstSource.getAttribute('src') : ''));
      if (fullscreenElement() === video) toggleFullscreen(video);
      unload(video);
      const notice = makeDeadNotice(width, height, site, () => {
        const fresh = videoFrom(recipe);
        if (station !== null) {
          video.replaceWith(fresh);
          notice.replaceWith(station);
        } else {
          notice.replaceWith(fresh);
        }
        prepareVideo(fresh, page);
        settle(fresh.play());
      });
      // The engine could not play it; the user's own player may.
      if (stream !== null) addOwnPlayerButtons(notice, stream);
      place.replaceWith(notice);
    };
    // A failed source leaves the element without one once the last has
    // failed; the tick after tells.
    const sourceFailed = (event) => {
      if (event.target !== video) setTimeout(check, 0);
    };
    const check = () => {
      if (timer === null) return;
      if (!video.isConnected) {
        clearInterval(timer);
        timer = null;
        return;
      }
      const now = performance.now();
      if (video.error || (video.networkState === video.NETWORK_NO_SOURCE && now > started)) {
        die();
        return;
      }
      if (document.hidden) {
        started = lastProgress = now;
        return;
      }
      if (video.currentTime !== lastTime) advanced = true;
      if (video.currentTime !== lastTime || video.paused || video.ended || video.seeking) {
        lastTime = video.currentTime;
        lastProgress = now;
      }
      const silent = sound ? !advanced && !video.paused : video.readyState < HAVE_CURRENT_DATA;
      const noFrame = silent && now - started >= WATCH_MS;
      if (noFrame || now - lastProgress >= WATCH_MS) die();
    };
    video.addEventListener('error', die);
    video.addEventListener('error', sourceFailed, true);
    timer = setInterval(check, WATCH_TICK_MS);
    // A video the program wrote may have failed before this script saw it.
    if (video.error || deadAlready) die();
  }

  function prepareVideo(video, page, deadAlready) {
    if (video.localName === 'video') video.addEventListener('dblclick', (event) => {
      event.preventDefault();
      toggleFullscreen(video);
    });
    watchVideo(video, page, deadAlready);
  }

  // ---------------------------------------------------------------------------
  // The page

  function fragment() {
    const params = new URLSearchParams(location.hash.slice(1));
    const address = (name) => webAddress(params.get(name) || '', null);
    // "stalled=1": the browser's page process hung or died under this page
    // (the media engine can deadlock on a stream whose segments fail) and
    // the program showed the page again; its videos wait for a retry.
    return { page: address('page'), video: address('video'), frame: address('frame'),
             stalled: params.get('stalled') === '1' };
  }

  function replacePlayers(given) {
    const fromScripts = playersOfScripts();
    // A player written in an element a script's player takes the place of
    // was that element's content until the script ran.
    const written = flashPlayersIn(document)
        .filter((element) => !fromScripts.some((p) => p.covers !== null && p.covers.contains(element)))
        .map((element) => ({ element, anchor: element, place: (node) => element.replaceWith(node) }));
    const players = [...written, ...fromScripts].sort((a, b) => {
      if (a.anchor === b.anchor) return 0;
      return a.anchor.compareDocumentPosition(b.anchor) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
    });
    const found = players.map((player) => findStream(player.element, given.page));
    // The today's player stands in for the first flash player only when no
    // flash player of the line names a stream.
    let fallback = found.some((f) => f.stream !== null) ? null : given.video || given.frame;
    const made = [];
    players.forEach((player, i) => {
      const width = pixels(player.element, 'width', FALLBACK_WIDTH);
      const height = pixels(player.element, 'height', FALLBACK_HEIGHT);
      let stream = found[i].stream;
      if (stream === null && fallback !== null) {
        const frame = fallback === given.frame;
        fallback = null;
        if (frame) {
          player.place(makeFrame(given.frame));
          return;
        }
        stream = given.video;
      }
      if (stream === null) {
        const notice = makeNotice(width, height, found[i].site);
        if (found[i].own !== null) {
          notice.style.position = 'relative';
          addOwnPlayerButtons(notice, found[i].own);
        }
        player.place(notice);
        return;
      }
      const video = makeVideo(width, height, stream);
      player.place(video);
      made.push(video);
    });
    return made;
  }

  function start() {
    const given = fragment();
    const made = replacePlayers(given);
    for (const video of document.querySelectorAll('video, audio')) prepareVideo(video, given.page, given.stalled);
    // Where autoplay is refused anyway, the controls are left to the user.
    if (!given.stalled) for (const video of made) settle(video.play());
  }

  // This script runs before the player line is parsed: wait for the page.
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
