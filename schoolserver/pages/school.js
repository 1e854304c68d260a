/*
 * The stand-in school page's side of the page bridge, shared by every
 * stand-in school page (/pages/school.html?page=<name>, or a page of its own
 * that loads this script with ?page=<name> in its address).
 *
 * The page's name comes from the page's address, else from this script's.
 *
 * - recvLocalJson(text): shows the text on the page and POSTs it unchanged to
 *   /page-bridge/received?page=<name> (recorded by the server), one request at
 *   a time so that the server records them in the order the page got them;
 *   texts that came meanwhile go together as a JSON array (&batch=1).
 * - Every 300 ms the page asks GET /__page/next?page=<name>&load=<id> for the
 *   texts queued for it (POST /__page/commands {"page": name, "messages": [...]})
 *   and sends each through the bridge: QCefClient.invokeMethod("msg", 0, 0, text)
 *   in a Chromium view, agency.toBrowse(text) in the WebEngine view. Each load
 *   of the page has an id of its own; right after sending, in the same task,
 *   the page acknowledges what it sent (POST /__page/ack, as a beacon, which
 *   outlives the page), so that texts a replaced page never sent go to the
 *   next load of the page instead of being lost. In a queued
 *   text, %SENT_AT_US% becomes the page's clock (microseconds since the epoch)
 *   at the moment of sending, for timing. The course page stands for a
 *   pupil's clicks: it takes its first texts once it has been on screen, so a
 *   lesson it opens never opens before the home window shows (and under it).
 * - window.schoolPage lets a page's own script use the bridge: send(text) sends
 *   a text, ready() tells whether the bridge is up yet, whenReady(fn) runs fn
 *   once it is, onMessage(text) (when the page sets it) gets every text that
 *   recvLocalJson got.
 */
(function () {
    'use strict';
    var params = new URLSearchParams(location.search);
    // A page of its own names itself in this script's address (school.js?page=<name>).
    var script = document.currentScript ? new URL(document.currentScript.src, location.href) : null;
    var page = params.get('page') || (script && script.searchParams.get('page')) || 'default';
    var agency = null;
    // This load of the page: random, so that no two loads share one.
    var load = Array.prototype.map.call(window.crypto.getRandomValues(new Uint8Array(8)), function (b) {
        return (b + 256).toString(16).slice(1);
    }).join('');
    var pageQuery = 'page=' + encodeURIComponent(page) + '&load=' + encodeURIComponent(load);
    var waiting = [];
    window.schoolPage = {send: null, ready: null, onMessage: null, whenReady: null};

    function show(text) {
        var box = document.getElementById('received');
        if (!box) {
            box = document.createElement('pre');
            box.id = 'received';
            (document.body || document.documentElement).appendChild(box);
        }
        box.textContent += text + '\n';
    }

    window.recvLocalJson = function (text) {
        show(text);
        if (typeof window.schoolPage.onMessage === 'function')
            window.schoolPage.onMessage(text);
        recording.push(text);
        if (recording.length === 1)
            recordNext();
    };

    // The texts go to the server one request after the other: requests in
    // flight together may reach it in another order than the page got the
    // texts. The texts that came while a request was on its way leave together
    // in the next one (a JSON array, with &batch=1), so that on a busy machine
    // the page's record never falls further and further behind.
    var recording = [];
    var inFlight = 0;
    function receivedUrl() {
        return '/page-bridge/received?page=' + encodeURIComponent(page);
    }
    function recordNext() {
        if (recording.length === 0)
            return;
        inFlight = recording.length;
        var request = new XMLHttpRequest();
        if (inFlight === 1) {
            request.open('POST', receivedUrl());
            request.setRequestHeader('Content-Type', 'text/plain; charset=utf-8');
        } else {
            request.open('POST', receivedUrl() + '&batch=1');
            request.setRequestHeader('Content-Type', 'application/json; charset=utf-8');
        }
        request.onloadend = function () {
            recording.splice(0, inFlight);
            inFlight = 0;
            recordNext();
        };
        request.send(inFlight === 1 ? recording[0] : JSON.stringify(recording.slice(0, inFlight)));
    }
    // What is still waiting when the page goes leaves with it, in order.
    window.addEventListener('pagehide', function () {
        if (!navigator.sendBeacon)
            return;
        recording.splice(inFlight).forEach(function (text) {
            navigator.sendBeacon(receivedUrl(), new Blob([text], {type: 'text/plain; charset=utf-8'}));
        });
    });

    function nowMicros() {
        return Math.round((performance.timeOrigin + performance.now()) * 1000);
    }

    function send(text) {
        if (text.indexOf('%SENT_AT_US%') >= 0)
            text = text.split('%SENT_AT_US%').join(String(nowMicros()));
        if (window.QCefClient)
            window.QCefClient.invokeMethod('msg', 0, 0, text);
        else if (agency)
            agency.toBrowse(text);
    }

    function ready() {
        return !!window.QCefClient || !!agency;
    }

    window.schoolPage.send = send;
    window.schoolPage.ready = ready;
    window.schoolPage.whenReady = function (fn) {
        if (ready())
            fn();
        else
            waiting.push(fn);
    };

    // The next poll acknowledges too; the beacon covers a page replaced before it.
    function acknowledge(handout) {
        var url = '/__page/ack?' + pageQuery + '&handout=' + encodeURIComponent(handout);
        if (navigator.sendBeacon && navigator.sendBeacon(url))
            return;
        var request = new XMLHttpRequest();
        request.open('POST', url);
        request.send();
    }

    var seen = page !== 'course';

    function poll() {
        seen = seen || document.visibilityState === 'visible';
        if (!ready() || !seen) {
            setTimeout(poll, 300);
            return;
        }
        waiting.splice(0).forEach(function (fn) { fn(); });
        var request = new XMLHttpRequest();
        request.open('GET', '/__page/next?' + pageQuery);
        request.onloadend = function () {
            try {
                var reply = JSON.parse(request.responseText);
                (reply.messages || []).forEach(send);
                if (reply.handout)
                    acknowledge(reply.handout);
            } catch (e) {
            }
            setTimeout(poll, 300);
        };
        request.send();
    }

    if (typeof qt !== 'undefined' && qt.webChannelTransport && typeof QWebChannel !== 'undefined') {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            agency = channel.objects.agency || null;
        });
    }
    poll();
})();
