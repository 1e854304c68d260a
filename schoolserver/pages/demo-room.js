/*
 * The demo chat page of a live lesson. It asks the client for the lesson
 * ("getlessoninfo"); for a live lesson it opens the class's room channel,
 * ws://<server>/ws/room?lesson_id=<id>, shows the teacher's chat lines and
 * what happens in class, and hands every room message to the client as a
 * page message {"oper": "websocket", "message": <room message>}.
 *
 * Notes: the client says "to-notes" when the pupil takes a note, then hands
 * over the snapshot's upload result ("screenshot"); the page adds the picture
 * to its note strip and answers "NoteOver", which makes the notes button
 * usable again.
 */
(function () {
    'use strict';
    var chat = document.getElementById('chat');
    var lesson = null;
    var told = {
        sign: '老师开始点名了，快签到吧',
        red_packets: '老师发了一个红包',
        answer_sheet: '老师发布了答题卡',
        vote: '老师发起了投票',
        start_team_pk: '战队PK开始了',
        team_pk_event_close: '本题PK结束，看看得分',
        close_team_pk: '战队PK结束，公布结果',
        special_effect: '老师表扬了你',
        publish_h5_courseware: '老师打开了互动课件',
        close_h5_courseware: '课件已关闭',
        question: '老师发布了课堂测验',
        question_end: '课堂测验结束',
        invite_speak: '老师邀请你上台发言',
        invite_speak_close: '上台发言结束',
        open_hand_up: '老师开启了举手，想发言就点视频上的小手',
        close_hand_up: '举手结束了',
        live_end: '下课啦！学习报告生成中…'
    };

    function line(who, text, kind) {
        var p = document.createElement('div');
        p.className = 'line ' + (kind || '');
        if (who) {
            var name = document.createElement('span');
            name.className = 'who';
            name.textContent = who + '：';
            p.appendChild(name);
        }
        p.appendChild(document.createTextNode(text));
        chat.appendChild(p);
        toNewest();
    }

    function toNewest() {
        window.scrollTo(0, document.body.scrollHeight);
    }

    // A change of the window's size keeps the top of the page in place: the
    // client leaves full screen right after the page wrote the lesson's last
    // line, and the shorter, narrower chat would hide its newest lines.
    window.addEventListener('resize', toNewest);

    function send(object) {
        if (window.schoolPage)
            window.schoolPage.send(JSON.stringify(object));
    }

    // The client names an upload " https://<bucket>.<endpoint>/<key> " (with
    // a space on either side); the school's storage here is path-style on
    // this server: /<bucket>/<key>.
    function notePicture(url) {
        url = url.trim();
        var m = /^https:\/\/([^.\/]+)\.https?:\/\/[^\/]+\/(.+)$/.exec(url);
        return m ? '/' + m[1] + '/' + m[2] : url;
    }

    function onScreenshot(message) {
        if (message.succeed && message.file_url) {
            var notes = document.getElementById('notes');
            var picture = document.createElement('img');
            picture.src = notePicture(String(message.file_url));
            picture.alt = '笔记';
            // Marked once shown, or not found: what a look at the strip can tell.
            picture.onload = function () { picture.className = 'shown'; };
            picture.onerror = function () { picture.className = 'missing'; };
            notes.appendChild(picture);
            notes.className = 'filled';
            line('', '笔记已保存', 'system');
        } else {
            line('', '笔记保存失败', 'system');
        }
        send({oper: 'NoteOver'});
    }

    function onRoom(text) {
        var message;
        try {
            message = JSON.parse(text);
        } catch (e) {
            return;
        }
        if (!message || typeof message.action !== 'string')
            return;
        var data = message.data || {};
        if (message.action === 'public_chat')
            line(data.user_name || '', String(data.message || ''), data.notice === 'tip' ? 'tip' : '');
        else if (told[message.action])
            line('', told[message.action], 'system');
        send({oper: 'websocket', message: message});
    }

    function enter() {
        var scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
        var socket = new WebSocket(scheme + location.host + '/ws/room?lesson_id=' + encodeURIComponent(lesson.lesson_id));
        socket.onopen = function () { line('', '你已进入教室', 'system'); };
        socket.onmessage = function (event) { onRoom(event.data); };
        socket.onclose = function () { line('', '与教室的连接已断开', 'system'); };
    }

    var previous = window.recvLocalJson;
    window.recvLocalJson = function (text) {
        if (previous)
            previous(text);
        var message;
        try {
            message = JSON.parse(text);
        } catch (e) {
            return;
        }
        if (message.oper === 'lessoninfo' && !lesson) {
            var record = (message.message && message.message.data) || {};
            if (!record.lesson_id)
                return;
            lesson = record;
            if (String(record.course_mode) === '1')
                enter();
        } else if (message.oper === 'to-notes') {
            line('', '正在记笔记…', 'system');
        } else if (message.oper === 'screenshot') {
            onScreenshot(message);
        } else if (message.oper === 'lesson-asset') {
            var parts = [];
            if (message.integral_num && message.integral_num !== '0')
                parts.push(message.integral_num + ' 积分');
            if (message.coin_num && message.coin_num !== '0')
                parts.push(message.coin_num + ' Lirmo币');
            if (parts.length)
                line('', '你获得了 ' + parts.join('，'), 'mine');
        }
    };

    // Asks until the client answers; the bridge comes up a moment after the page.
    function ask() {
        if (lesson)
            return;
        if (window.schoolPage && window.schoolPage.ready())
            send({oper: 'getlessoninfo'});
        setTimeout(ask, 1500);
    }
    ask();
})();
