#pragma once

#include "common/framelesswindow.h"
#include "entity/qlessoncommentdata.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QPushButton;
class QTextEdit;

namespace Ui {
class Review;
}

namespace zorv {

class QHttpClient;

// The lesson evaluation that the player frames run modally after a lesson:
// a row of five stars and a comment box for the main teacher and, where the
// lesson has one, for the assistant teacher. Sending posts the evaluation
// (AddLessonComment); a success shows the reward card and ends the dialog
// 3000 ms later. Every way out accepts the dialog.
//
// GUI thread only; the avatar and evaluation requests run on the dialog's own
// request client, whose replies come back queued.
class Review : public FramelessWindow
{
    Q_OBJECT
public:
    Review();
    ~Review() override;

    // Greys all ten stars and empties both comment boxes; the stored ratings
    // and the send button stay as they are (a frame that keeps one review
    // calls this before each showing).
    void resetInput();
    // A note strip with `text` over the review for 3000 ms.
    void ShowNote(const QString &text);

    std::unique_ptr<Ui::Review> ui;

public slots:
    // An avatar reply: index 1 the main teacher, 2 the assistant teacher.
    void handleWebPhoto(QByteArray byNetRes, int iErr, int iIdx);

private:
    void updateStars();
    void submitComment();
    void handleCommentResult(const QByteArray &byNetRes, int isErr);
    void keepCommentShort(QTextEdit *box);
    void requestAvatar(const QString &url, int index);
    bool assistantRowHidden() const;

    QLessonCommentData m_commentData;
    QHttpClient *m_httpClient = nullptr; // owned
    QPushButton *m_majorStars[5] = {};
    QPushButton *m_assistantStars[5] = {};
};

} // namespace zorv
