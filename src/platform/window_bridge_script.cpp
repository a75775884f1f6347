/*
 * Holds, as one string literal, the JavaScript that gives a page its window.ovBridge object. Calls
 * go out through post, which sends JSON text over one of two channels and turns the reply into a
 * value or a thrown string: commands and batches take ovInvoke, while window operations, rounds,
 * dialogs and notifications take ovWindow. Events come the other way, through __ovBridgeDispatch,
 * which parses the payload and runs the handlers that subscribe stored. Rounds join both paths,
 * being requested through post and answered by the 'ov-round' event. This state lives in the
 * script's closure, so a new document starts with none.
 */
#include "platform/window_bridge_script.hpp"

namespace ov::platform {

// Replies from native code are JSON texts {"ok": value} or {"err": "text"};
// failures always reach callers as plain strings, never Error objects.
std::string_view window_bridge_script() {
  // Does nothing in a subframe, where a bridge exists already, or where a channel is missing.
  // round stores its handler before posting, so answers that overtake the reply still find it; a
  // refused round removes it again, and only the first call of end posts endRound.
  // onCloseRequested posts the guard on every registration, but on removal only when the count
  // reaches 0: with two handlers, the first unsubscribe sends nothing and the second sends on:
  // false. dispatch walks a copy of the list, so a handler may unsubscribe itself or others while
  // it runs without entries being skipped.
  static constexpr std::string_view script = R"js((() => {
  'use strict';
  if (window.ovBridge || window.top !== window) return;
  const channels = window.webkit && window.webkit.messageHandlers;
  if (!channels || !channels.ovInvoke || !channels.ovWindow) return;
  const invokeChannel = channels.ovInvoke;
  const windowChannel = channels.ovWindow;
  const hasOwn = Object.prototype.hasOwnProperty;

  const asText = (e) => typeof e === 'string' ? e
    : (e && typeof e.message === 'string') ? e.message : String(e);

  const unwrap = (text) => {
    let reply;
    try { reply = JSON.parse(text); } catch (_) { throw '응답을 읽을 수 없어요.'; }
    if (reply === null || typeof reply !== 'object') throw '응답을 읽을 수 없어요.';
    if (hasOwn.call(reply, 'err')) throw asText(reply.err);
    return reply.ok;
  };

  const post = (channel, message) => {
    let sent;
    try { sent = channel.postMessage(JSON.stringify(message)); }
    catch (e) { return Promise.reject(asText(e)); }
    return Promise.resolve(sent).then(unwrap, (e) => { throw asText(e); });
  };

  const handlers = new Map();
  const subscribe = (event, handler) => {
    if (typeof handler !== 'function') throw 'listen needs a function';
    const entry = { handler, active: true };
    let list = handlers.get(event);
    if (!list) handlers.set(event, (list = []));
    list.push(entry);
    return () => {
      if (!entry.active) return;
      entry.active = false;
      const current = handlers.get(event);
      if (!current) return;
      const at = current.indexOf(entry);
      if (at >= 0) current.splice(at, 1);
      if (current.length === 0) handlers.delete(event);
    };
  };

  const dispatch = (event, payloadText) => {
    const list = handlers.get(event);
    if (!list) return 0;
    let payload;
    try { payload = JSON.parse(payloadText); } catch (_) {
      console.error('ovBridge: unreadable payload of ' + event);
      return 0;
    }
    let called = 0;
    for (const entry of list.slice()) {
      if (!entry.active) continue;  // removed by an earlier handler
      called++;
      try { entry.handler(payload); } catch (e) { console.error(e); }
    }
    return called;
  };

  const listen = (event, handler) => {
    try { return Promise.resolve(subscribe(String(event), handler)); }
    catch (e) { return Promise.reject(asText(e)); }
  };

  const invoke = (command, args) =>
    post(invokeChannel, { cmd: String(command), args: args == null ? {} : args });

  // [command, args] pairs as the window takes calls; throws on anything else
  const callList = (calls) => {
    if (!Array.isArray(calls)) throw '요청 형식이 맞지 않아요.';
    return calls.map(([command, args]) => ({ cmd: String(command), args: args == null ? {} : args }));
  };
  const toAnswer = (reply) => reply !== null && typeof reply === 'object' && hasOwn.call(reply, 'err')
    ? { err: asText(reply.err) } : { ok: reply === null || typeof reply !== 'object' ? undefined : reply.ok };

  // Several calls in one message, answered in one once the last is done:
  // [command, args] pairs in, {ok: value} or {err: text} for each out.
  const invokeAll = (calls) => {
    let batch;
    try { batch = callList(calls); } catch (e) { return Promise.reject(asText(e)); }
    return post(invokeChannel, { batch }).then((replies) => {
      if (!Array.isArray(replies) || replies.length !== batch.length) throw '응답을 읽을 수 없어요.';
      return replies.map(toAnswer);
    });
  };

  // A standing round of calls, which the window runs every `ms` (and once at
  // once) by itself: `handler` hears the answers, as invokeAll gives them,
  // whenever they differ from the last it heard (the keys in `ignore` of the
  // values aside, the figures named in `steps` counted only by their step,
  // and of a list only its `last` items when that is given). Resolves with
  // the function that ends the round.
  const roundHandlers = new Map();
  let nextRound = 1;
  subscribe('ov-round', (p) => {
    const handler = p && roundHandlers.get(p.id);
    if (handler && Array.isArray(p.answers)) handler(p.answers.map(toAnswer));
  });
  const round = (calls, ms, ignore, handler, steps, last) => {
    let list;
    try { list = callList(calls); } catch (e) { return Promise.reject(asText(e)); }
    if (typeof handler !== 'function') return Promise.reject('요청 형식이 맞지 않아요.');
    const id = nextRound++;
    roundHandlers.set(id, handler);
    const end = () => {
      if (roundHandlers.delete(id)) post(windowChannel, { op: 'endRound', id }).catch(() => {});
    };
    const keys = Array.isArray(ignore) ? ignore.map(String) : [];
    const by = steps !== null && typeof steps === 'object' ? steps : {};
    const tail = Number.isInteger(last) && last > 0 ? last : 0;
    return post(windowChannel, { op: 'round', id, ms: Math.round(Number(ms)), calls: list, ignore: keys, steps: by, last: tail })
      .then(() => end, (e) => { roundHandlers.delete(id); throw e; });
  };

  // While any close handler is registered, a user close only asks the page.
  let guards = 0;
  const setGuard = () => post(windowChannel, { op: 'guard', on: guards > 0 });
  const onCloseRequested = (handler) => {
    let off;
    try { off = subscribe('window-close-requested', handler); }
    catch (e) { return Promise.reject(asText(e)); }
    guards++;
    let active = true;
    const unsubscribe = () => {
      if (!active) return;
      active = false;
      off();
      if (--guards === 0) setGuard().catch(() => {});
    };
    return setGuard().then(() => unsubscribe, (e) => { unsubscribe(); throw e; });
  };

  const op = (name) => () => post(windowChannel, { op: name });
  const windowApi = Object.freeze({
    minimize: op('minimize'),
    toggleMaximize: op('toggleMaximize'),
    isMaximized: op('isMaximized'),
    close: op('close'),
    requestClose: op('requestClose'),
    startDragging: op('startDragging'),
    onCloseRequested,
    onResized: (handler) => listen('window-resized', handler),
  });

  // The native open dialog: a path, a list of paths with `multiple`, or
  // null when cancelled. The save dialog: the path to write, or null.
  const dialogApi = Object.freeze({
    open: (options) => post(windowChannel, { op: 'openDialog', options: options == null ? {} : options }),
    save: (options) => post(windowChannel, { op: 'saveDialog', options: options == null ? {} : options }),
  });

  // A desktop notification; answers once the desktop took it.
  const notify = (title, body) =>
    post(windowChannel, { op: 'notify', title: String(title ?? ''), body: String(body ?? '') });

  // An address for the desktop's own handler (the browser, the mail program).
  const openAddress = (url) => post(windowChannel, { op: 'openAddress', url: String(url ?? '') });

  Object.defineProperty(window, '__ovBridgeDispatch', { value: dispatch });
  Object.defineProperty(window, 'ovBridge', {
    value: Object.freeze({ invoke, invokeAll, round, listen, notify, openAddress, window: windowApi, dialog: dialogApi }),
    enumerable: true,
  });
})();
)js";
  // The view points at a literal with static storage, so it stays valid for the whole run. The raw
  // string ends at the first )js" it meets, so the script must not contain that sequence. The
  // channel names and __ovBridgeDispatch are spelled out in the text and again as constants in
  // window_bridge_script.hpp; change both together, or the script gives up at its channel check or
  // events find no function to call. In a reply, {"ok": 5} resolves with 5, {"err": "x"} rejects
  // with "x", and {} resolves with undefined; invokeAll instead returns each error in its place,
  // so one failed call does not reject the batch.
  return script;
}

}  // namespace ov::platform
