/*
 * The client's bridge in the pages of the Chromium views. Injected into the
 * main frame of every page at document creation (sub-frames get nothing).
 *
 * window.QCefClient.invokeMethod(method, ...args)
 *     Hands a call to the client as the message "QCefClient#InvokeMethodNotify"
 *     with the list [frame id, "invokeMethod", method, args...]; the main
 *     frame's id is 1. Arguments keep their type: a number that is a 32-bit
 *     integer arrives as an int, any other number as a double, booleans and
 *     strings as they are, null and undefined as null. Objects, arrays and
 *     functions are left out of the list. A page message is sent as
 *         QCefClient.invokeMethod("msg", 0, 0, jsonText);
 *
 * window.QCefQuery({request, persistent, onSuccess, onFailure}) -> query id
 *     Sends the request text (a string) to the client, which keeps the query
 *     pending; queries are never answered. Navigating away, a lost renderer or
 *     a closed view cancels every pending query of the page.
 * window.QCefQueryCancel(id)
 *     Cancels a pending query; an id that is not pending changes nothing.
 *
 * From the client, the page's own global function recvLocalJson(text) is
 * called with JSON text, exactly as the client sent it.
 *
 * Nothing else of the client is visible to the page: the channel behind these
 * functions lives in a script world of its own (window.qt stays undefined).
 */
(function () {
    'use strict';
    var doc = document;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var EventType = CustomEvent;
    var stringify = JSON.stringify;

    function post(message) {
        dispatch.call(doc, new EventType('qcefclient-post', { detail: stringify(message) }));
    }

    function entry(value) {
        if (value === null || value === undefined)
            return ['n'];
        switch (typeof value) {
        case 'boolean':
            return ['b', value];
        case 'string':
            return ['s', value];
        case 'number':
            if ((value | 0) === value)
                return ['i', value];
            if (value !== value)
                return ['d', 'NaN'];
            if (value === Infinity || value === -Infinity)
                return ['d', value > 0 ? 'Infinity' : '-Infinity'];
            return ['d', value];
        default:
            return null;
        }
    }

    function invokeMethod() {
        var list = [['s', 'invokeMethod']];
        for (var i = 0; i < arguments.length; ++i) {
            var typed = entry(arguments[i]);
            if (typed)
                list.push(typed);
        }
        post({ name: 'QCefClient#InvokeMethodNotify', args: list });
    }

    var nextQueryId = 1;
    var pending = Object.create(null);

    function query(options) {
        if (!options || typeof options !== 'object' || typeof options.request !== 'string')
            throw new TypeError('QCefQuery expects {request: string, ...}');
        var id = nextQueryId++;
        pending[id] = { onSuccess: options.onSuccess, onFailure: options.onFailure };
        post({ name: 'QCefQuery', id: id, request: options.request, persistent: !!options.persistent });
        return id;
    }

    function cancelQuery(id) {
        if (!(id in pending))
            return;
        delete pending[id];
        post({ name: 'QCefQueryCancel', id: id });
    }

    function define(name, value) {
        Object.defineProperty(window, name, { value: value, writable: false, configurable: false, enumerable: false });
    }
    define('QCefClient', Object.freeze({ invokeMethod: invokeMethod }));
    define('QCefQuery', query);
    define('QCefQueryCancel', cancelQuery);
})();
