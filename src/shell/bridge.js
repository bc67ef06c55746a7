// The page side of the shell, put into every page of ours before any page
// script runs (web/shared/bridge.ts describes the contract). The shell
// puts the window's label, as a JSON string, in place of the label marker.
(function () {
  'use strict';
  if (window.__purrlocke) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.purrlocke;
  if (!port) return;

  // Taken now, before any page script could replace them.
  var post = port.postMessage.bind(port);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var rest = Function.prototype.call.bind(String.prototype.slice);
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var label = __PURRLOCKE_LABEL__;
  var listeners = new Map();
  var channels = new Map();
  var nextChannel = 1;
  var closeHandlers = [];

  // A failing listener must not stop the others: its error surfaces on its own.
  function report(error) {
    setTimeout(function () { throw error; }, 0);
  }

  function invoke(command, args) {
    var text;
    try {
      text = stringify({ cmd: String(command), args: args === undefined || args === null ? {} : args });
    } catch (error) {
      return Promise.reject(new Error('The command arguments could not be sent.'));
    }
    return post(text).then(function () {
      return null;  // a call the shell never answered
    }, answer);
  }

  // The shell answers through the reply's error text: "=" and the answer's
  // JSON, or "!" and the sentence of a refusal. Anything else is the
  // engine's own error.
  function answer(error) {
    var text = error instanceof Error ? error.message : '';
    if (text[0] === '=') return parse(rest(text, 1));
    if (text[0] === '!') throw new Error(rest(text, 1));
    throw error;
  }

  function listen(event, handler) {
    var name = String(event);
    var set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    set.add(handler);
    return function () { set.delete(handler); };
  }

  function channel(onMessage) {
    if (typeof onMessage !== 'function') throw new TypeError('A channel needs a message handler.');
    var id = nextChannel++;
    channels.set(id, onMessage);
    return freeze({ id: id, toJSON: function () { return { __channel__: id }; } });
  }

  // The window closes, or the program's exit goes on, once every handler's
  // promise has settled (the shell goes on anyway when the page takes too
  // long).
  function onCloseRequested(handler) {
    if (typeof handler !== 'function') throw new TypeError('A close request needs a handler.');
    closeHandlers.push(handler);
    post(stringify({ closeGuard: true })).catch(function () {});
    return function () {
      var at = closeHandlers.indexOf(handler);
      if (at >= 0) closeHandlers.splice(at, 1);
    };
  }

  // From now on the page answers its window's own keys (Ctrl+Q, Ctrl+W);
  // until it says so, the window does.
  function takeWindowKeys() {
    post(stringify({ windowKeys: true })).catch(function () {});
  }

  function closeRequested() {
    var waits = closeHandlers.slice().map(function (handler) {
      try {
        return Promise.resolve(handler());
      } catch (error) {
        report(error);
        return Promise.resolve();
      }
    });
    Promise.allSettled(waits).then(function () {
      post(stringify({ closeReady: true })).catch(function () {});
    });
  }

  function deliverEvent(name, text) {
    var set = listeners.get(name);
    if (!set || set.size === 0) return;
    var payload;
    try { payload = parse(text); } catch (error) { report(error); return; }
    Array.from(set).forEach(function (handler) {
      try { handler(payload); } catch (error) { report(error); }
    });
  }

  function deliverMessage(id, text) {
    var handler = channels.get(id);
    if (!handler) return;
    var message;
    try { message = parse(text); } catch (error) { report(error); return; }
    try { handler(message); } catch (error) { report(error); }
  }

  // What the security policy refuses reaches the program's log.
  document.addEventListener('securitypolicyviolation', function (event) {
    post(stringify({
      violation: {
        directive: String(event.effectiveDirective || event.violatedDirective || ''),
        blocked: String(event.blockedURI || ''),
        source: String(event.sourceFile || ''),
        line: Number(event.lineNumber) || 0,
      },
    })).catch(function () {});
  });

  defineProperty(window, '__purrlocke', {
    value: freeze({
      label: label, invoke: invoke, listen: listen, channel: channel, onCloseRequested: onCloseRequested,
      takeWindowKeys: takeWindowKeys,
    }),
  });
  // Called by the shell with events, channel messages and close requests, in order.
  defineProperty(window, '__purrlocke_in', { value: freeze({ e: deliverEvent, m: deliverMessage, c: closeRequested }) });
})();
