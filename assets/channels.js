// SPDX-License-Identifier: GPL-3.0-or-later
// The script of the program's list pages (search, favourites, recent),
// which the program writes beside it. The pages hold every row already,
// each search row with its title's key (lower case, "\u0451" as "\u0435",
// made by the program); this script only shows the rows whose key holds
// what is typed, at most the input's data-limit of them, and says how many
// were found. Enter plays the first one, Down moves to the list. The input
// takes the focus once all of this is in place, not before, so no key
// typed early is lost to a page that does not listen yet. A star
// turns at once: the program is told by the link itself (an action address
// it takes instead of loading), and does not write the page again, so what
// was typed stays.
//
// Once it listens, the script tells the program (the body's data-ready
// address), which then hands it the keys typed while the page was on its
// way: Ctrl+F and a title typed straight on lose no letter. While the
// index grows, the search page reads the program's "index-progress.js" every
// two seconds (a page of ours may fetch nothing, only run scripts from the
// program's files), which hands over the counts in a "zirta-index" event.
//
// Plain ASCII, Russian texts as \u escapes, so it reads the same whatever
// code page it is taken in.
(function () {
  'use strict';

  function fold(text) {
    return text.toLowerCase().replace(/\u0451/g, '\u0435');
  }

  function plural(n, one, few, many) {
    var tens = n % 100, units = n % 10;
    if (tens >= 11 && tens <= 14) return many;
    if (units === 1) return one;
    if (units >= 2 && units <= 4) return few;
    return many;
  }

  function setUpSearch(input) {
    var list = document.getElementById('results');
    var status = document.getElementById('count');
    var rows = Array.prototype.slice.call(list.children);
    var keys = rows.map(function (row) { return row.getAttribute('data-k') || ''; });
    var limit = parseInt(input.getAttribute('data-limit'), 10) || 100;
    var last = null;

    function filter() {
      var wanted = fold(input.value.trim());
      if (wanted === last) return;
      last = wanted;
      var found = 0;
      for (var i = 0; i < rows.length; ++i) {
        var show = false;
        if (wanted === '' || keys[i].indexOf(wanted) >= 0) {
          show = found < limit;
          ++found;
        }
        if (rows[i].hidden === show) rows[i].hidden = !show;
      }
      if (wanted === '') {
        status.textContent = '';
      } else if (found === 0) {
        status.textContent = '\u041d\u0438\u0447\u0435\u0433\u043e \u043d\u0435 \u043d\u0430\u0439\u0434\u0435\u043d\u043e.';
      } else {
        status.textContent = '\u041d\u0430\u0439\u0434\u0435\u043d\u043e: ' + found + ' ' +
            plural(found, '\u043a\u0430\u043d\u0430\u043b', '\u043a\u0430\u043d\u0430\u043b\u0430',
                   '\u043a\u0430\u043d\u0430\u043b\u043e\u0432') +
            (found > limit ? ' (\u043f\u043e\u043a\u0430\u0437\u0430\u043d\u044b \u043f\u0435\u0440\u0432\u044b\u0435 ' +
                             limit + ')' : '') + '.';
      }
    }

    function firstShown() {
      for (var i = 0; i < rows.length; ++i)
        if (!rows[i].hidden) return rows[i].querySelector('a.play');
      return null;
    }

    input.addEventListener('input', filter);
    input.addEventListener('keydown', function (event) {
      if (event.key === 'Enter') {
        filter();
        var play = firstShown();
        if (play) window.location.href = play.href;
        event.preventDefault();
      } else if (event.key === 'ArrowDown') {
        var first = firstShown();
        if (first) first.focus();
        event.preventDefault();
      }
    });
    filter();
    input.focus();
  }

  var PollMilliseconds = 2000;

  function followIndex(progress) {
    var of = parseInt(progress.getAttribute('data-of'), 10) || 0;
    var shown = parseInt(progress.getAttribute('data-pages'), 10) || 0;
    var rows = parseInt(progress.getAttribute('data-channels'), 10) || 0;
    if (shown >= of) return;
    var asked = 0;
    var timer = null;

    document.addEventListener('zirta-index', function (event) {
      var d = event.detail || {};
      // Pages only come into the index; an older count is no news.
      if (typeof d.pages !== 'number' || d.pages <= shown || d.of !== of) return;
      shown = d.pages;
      var text = '\u0412 \u0443\u043a\u0430\u0437\u0430\u0442\u0435\u043b\u0435 ' + d.pages + ' \u0438\u0437 ' + of +
          ' \u0441\u0442\u0440\u0430\u043d\u0438\u0446 \u043a\u0430\u0442\u0430\u043b\u043e\u0433\u0430, ' +
          '\u043a\u0430\u043d\u0430\u043b\u043e\u0432: ' + d.channels +
          (d.pages < of ? ' (\u0443\u043a\u0430\u0437\u0430\u0442\u0435\u043b\u044c ' +
                          '\u043f\u043e\u043f\u043e\u043b\u043d\u044f\u0435\u0442\u0441\u044f)' : '') + '.';
      if (d.channels !== rows)
        text += ' \u041d\u0430 \u044d\u0442\u043e\u0439 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0435 ' +
            '\u0438\u0449\u0443\u0442\u0441\u044f ' + rows + ', \u043e\u0441\u0442\u0430\u043b\u044c\u043d\u044b\u0435 \u2014 ' +
            '\u043f\u043e\u0441\u043b\u0435 Ctrl+F.';
      progress.textContent = text;
      if (d.pages >= of) clearInterval(timer);
    });
    timer = setInterval(function () {
      var script = document.createElement('script');
      script.src = 'index-progress.js?' + (++asked);
      script.onload = script.onerror = function () { script.remove(); };
      document.head.appendChild(script);
    }, PollMilliseconds);
  }

  function sayReady() {
    var ready = document.body.getAttribute('data-ready');
    if (ready) window.location.href = ready;
  }

  function turnStar(event) {
    var star = event.target.closest ? event.target.closest('a.fav') : null;
    if (!star) return;
    var other = star.getAttribute('data-other');
    star.setAttribute('data-other', star.getAttribute('aria-label'));
    star.setAttribute('aria-label', other);
    star.textContent = star.textContent === '\u2605' ? '\u2606' : '\u2605';
  }

  function start() {
    var input = document.getElementById('q');
    if (input) {
      setUpSearch(input);
      var progress = document.getElementById('progress');
      if (progress) followIndex(progress);
    } else {
      // A list opened from the keyboard starts on its first channel.
      var first = document.querySelector('a.play');
      if (first) first.focus();
    }
    document.addEventListener('click', turnStar);
    sayReady();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
