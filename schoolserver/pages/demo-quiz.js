/*
 * The demo quiz page: asks the client for the question ("get-question"),
 * shows it with its options, sends the pupil's answer to the school and
 * shows the verdict; it folds itself away ("minTest") after the answer, when
 * the teacher ends the test, or on "收起".
 */
(function () {
    'use strict';
    var letters = 'ABCDE';
    var record = null;
    var exercise = null;
    var left = 0;
    var done = false;
    var $ = function (id) { return document.getElementById(id); };

    function send(object) {
        if (window.schoolPage)
            window.schoolPage.send(JSON.stringify(object));
    }

    function fold() {
        send({oper: 'minTest', countdown: done ? 0 : left, name: exercise ? exercise.name : ''});
    }

    function tick() {
        if (done || left <= 0)
            return;
        left -= 1;
        $('countdown').textContent = '剩余 ' + left + ' 秒';
        setTimeout(tick, 1000);
    }

    function answer(letter, button) {
        if (done)
            return;
        done = true;
        var request = new XMLHttpRequest();
        request.open('POST', '/demo-live/class-test');
        request.setRequestHeader('Content-Type', 'application/json');
        request.onloadend = function () {
            var reply = {};
            try { reply = JSON.parse(request.responseText).data || {}; } catch (e) {}
            var buttons = $('options').children;
            for (var i = 0; i < buttons.length; ++i) {
                if (letters.charAt(i) === reply.answer)
                    buttons[i].className = 'option right';
            }
            if (!reply.right)
                button.className = 'option wrong';
            if (reply.is_answered)
                $('result').textContent = '这道题你已经答过了，正确答案是 ' + (reply.answer || '');
            else
                $('result').textContent = reply.right ? '回答正确，获得 ' + reply.integral_num + ' 积分！'
                                                      : '回答错误，正确答案是 ' + (reply.answer || '');
            setTimeout(fold, 3000);
        };
        request.send(JSON.stringify({lesson_id: record.lessonId, exercise_id: exercise.exercise_id, answer: letter}));
    }

    function show() {
        $('name').textContent = exercise.name || '课堂测验';
        $('question').textContent = exercise.question || '';
        var box = $('options');
        box.innerHTML = '';
        (exercise.options || []).forEach(function (text, i) {
            var button = document.createElement('button');
            button.className = 'option';
            button.textContent = letters.charAt(i) + '. ' + text;
            button.onclick = function () { answer(letters.charAt(i), button); };
            box.appendChild(button);
        });
        left = Number(exercise.countdown) || 0;
        tick();
    }

    var previous = window.recvLocalJson;
    window.recvLocalJson = function (text) {
        if (previous)
            previous(text);
        var message;
        try { message = JSON.parse(text); } catch (e) { return; }
        if (message.oper === 'question' && !record) {
            record = message;
            try {
                exercise = JSON.parse(decodeURIComponent(message.data)).exercise || {};
            } catch (e) {
                exercise = {};
            }
            show();
        } else if (message.oper === 'question_end') {
            $('result').textContent = '测验结束';
            done = true;
            setTimeout(fold, 1500);
        }
    };
    $('fold').onclick = fold;

    function ask() {
        if (record)
            return;
        if (window.schoolPage && window.schoolPage.ready())
            send({oper: 'get-question'});
        setTimeout(ask, 1500);
    }
    ask();
})();
