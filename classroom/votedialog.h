#pragma once

#include <QJsonObject>
#include <QPixmap>
#include <QString>

#include <memory>

#include "common/framelesswindow.h"
#include "entity/qvotedata.h"

class QPaintEvent;
class QPushButton;
class QVBoxLayout;

namespace zorv {

class QHttpClient;

// The vote window: a picture header, one button per option in a column and
// "提交", enabled once an option is chosen. The answer is shown in a small
// picture window (VoteResultWnd) that closes itself; the vote window hides.
// GUI thread only; the request runs on the dialog's own request client.
class VoteDialog : public FramelessWindow
{
    Q_OBJECT
public:
    explicit VoteDialog(const QString &backgroundPath);
    ~VoteDialog() override;

    // Builds the option column from the vote event and sizes the window.
    void setVoteInfo(const QJsonObject &voteInfo);
    // Shows the result window for the reply's message and status.
    void ShowNote(const QString &message, const int &status);

    struct Form
    {
        QPushButton *closeBtn = nullptr;
        QPushButton *sendBtn = nullptr;
        QWidget *voteWidget = nullptr;
        QVBoxLayout *voteLayout = nullptr;
    };
    std::unique_ptr<Form> ui;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildForm();
    void chooseOption(QPushButton *button);
    void submitVote();
    void handleVoteReply(const QByteArray &body);

    QVoteAnswer m_voteAnswer;
    QHttpClient *m_httpClient = nullptr; // owned
    std::unique_ptr<QVoteData> m_pVoteData;
    QPushButton *m_pSelectedBtn = nullptr; // a child of voteWidget
    QPixmap m_background;
    int m_height = 544;
};

} // namespace zorv
