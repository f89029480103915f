'use strict';

/**
 * Chat text as the service shows it: line breaks kept, *bold*, _italic_ and ~struck~ spans.
 * Builds DOM nodes only, never HTML from the text, so a message cannot inject markup.
 */
(function exposeChatText(global) {
  const MARKS = { '*': 'strong', _: 'em', '~': 's' };
  const SPAN = /([*_~])([^\s*_~](?:[^\n]*?[^\s])?)\1/g;

  /** Appends one line, with its marked spans, to `parent`. */
  function appendLine(parent, line) {
    let last = 0;
    for (const match of line.matchAll(SPAN)) {
      parent.append(line.slice(last, match.index));
      const element = document.createElement(MARKS[match[1]]);
      element.textContent = match[2];
      parent.append(element);
      last = match.index + match[0].length;
    }
    parent.append(line.slice(last));
  }

  /** A fragment showing `text` with its line breaks and marks. */
  function formatChatText(text) {
    const fragment = document.createDocumentFragment();
    String(text)
      .split('\n')
      .forEach((line, index) => {
        if (index > 0) fragment.append(document.createElement('br'));
        appendLine(fragment, line);
      });
    return fragment;
  }

  /** "14:05" for a time in milliseconds. */
  function clockTime(ms) {
    const date = new Date(ms);
    const pad = (n) => String(n).padStart(2, '0');
    return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
  }

  global.ChatText = { formatChatText, clockTime };
})(window);
