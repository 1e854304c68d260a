/*
 * The demo courseware and learning-report pages: they fetch their content
 * from the school (/demo-live/courseware, /demo-live/report-data). The
 * courseware answers its end ("h5-course-end") with "H5-Close", which closes
 * its window.
 */
(function () {
    'use strict';
    var $ = function (id) { return document.getElementById(id); };

    function get(url, done) {
        var request = new XMLHttpRequest();
        request.open('GET', url);
        request.onloadend = function () {
            try { done(JSON.parse(request.responseText).data || {}); } catch (e) {}
        };
        request.send();
    }

    if ($('lines')) {
        var id = location.pathname.split('/').filter(function (part) { return part; }).pop();
        get('/demo-live/report-data?lesson_id=' + encodeURIComponent(id), function (data) {
            $('lesson').textContent = (data.title || '') + '　' + (data.teacher || '') + '　' + (data.entered || '');
            $('points').textContent = data.integral_num || 0;
            $('coins').textContent = data.coin_num || 0;
            $('right').textContent = (data.right_num || 0) + '/' + (data.answer_num || 0);
            (data.lines || []).forEach(function (entry) {
                var row = $('lines').insertRow(-1);
                row.insertCell(-1).textContent = entry.item;
                row.insertCell(-1).textContent = entry.result;
            });
            if (!(data.lines || []).length)
                $('lines').insertRow(-1).insertCell(-1).textContent = '本节课还没有互动记录';
        });
        return;
    }

    // The courseware asks the client which courseware the teacher published.
    var shown = false;
    var previous = window.recvLocalJson;
    window.recvLocalJson = function (text) {
        if (previous)
            previous(text);
        var message;
        try { message = JSON.parse(text); } catch (e) { return; }
        if (message.oper === 'h5-course-end') {
            // The courseware is over: the page closes its window, as a school's page does.
            window.schoolPage.send(JSON.stringify({oper: 'H5-Close'}));
        } else if (message.oper === 'h5-course' && message.data && !shown) {
            shown = true;
            get('/demo-live/courseware?id=' + encodeURIComponent(message.data.id), function (data) {
                $('title').textContent = data.title || 'H5课件';
                $('text').textContent = data.text || '';
            });
        }
    };
    function ask() {
        if (shown)
            return;
        if (window.schoolPage && window.schoolPage.ready())
            window.schoolPage.send(JSON.stringify({oper: 'get-h5-course'}));
        setTimeout(ask, 1500);
    }
    ask();
})();
