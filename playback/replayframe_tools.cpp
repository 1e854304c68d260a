// The replay frame's lesson tools: the key-moment tags and their strip, the
// chat pictures with the picture viewer, the lesson-asset relay to the forum
// page, the right-hand column and the primary class's answer results.
#include "playback/replayframebase.h"

#include "cefview/qcefwebview.h"
#include "common/contentwidget.h"
#include "common/inheritedslider.h"
#include "common/label.h"
#include "common/scrollwidget.h"
#include "common/scrollwidgetw.h"
#include "context/qthemepath.h"
#include "core/logging.h"
#include "entity/qchatimglist.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace zorv {

// An empty list hides the tags button and clears m_bTagsBtnAllowed, which later switches use for
// the button's visibility. More than four tags show the strip's arrows: five show them, four do
// not. addItems makes placeholder items; handleTagPicture fills them by index.
void ReplayFrameBase::handleTagsGot()
{
    const QVector<ImportantTagItem> tags = m_tags.getTagList();
    if (tags.isEmpty()) {
        m_btnTags.hide();
        m_bTagsBtnAllowed = false;
        return;
    }
    m_bTagsBtnAllowed = true;
    m_btnTags.show();
    const bool arrows = tags.size() > 4;
    m_pImportantStrip->previousButton()->setVisible(arrows);
    m_pImportantStrip->nextButton()->setVisible(arrows);
    QElapsedTimer clock;
    clock.start();
    m_pImportantStrip->scrollWidget()->addItems(tags.size());
    qDebug() << "重点标记占位：" << clock.elapsed() << "ms";
}

// The decode runs whatever the error code; a failed decode leaves a null image. The index is
// checked against both the tag list and the strip's items. The picture is stretched to 200x112
// regardless of aspect.
void ReplayFrameBase::handleTagPicture(QByteArray byNetRes, int, int index)
{
    QImage picture;
    picture.loadFromData(byNetRes, "PNG");
    const QVector<ImportantTagItem> tags = m_tags.getTagList();
    if (index < 0 || index >= tags.size())
        return;
    const ImportantTagItem &tag = tags.at(index);
    ZLOG << "已下载的图片： -------------------------------- :" << tag.video_img_url;
    const QList<ContentWidget *> items = m_pImportantStrip->scrollWidget()->items();
    if (index >= items.size())
        return;
    ContentWidget *item = items.at(index);
    item->pictureLabel()->setPixmap(
        QPixmap::fromImage(picture.scaled(200, 112, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    item->captionLabel()->setText(ReplayLogic::tagTime(tag.video_duration));
    item->textLabel()->setText(ReplayLogic::tagText(tag.content));
}

void ReplayFrameBase::handleTagsBtnClick()
{
    if (m_variant.primary)
        QCursor::setPos(QCursor::pos() - QPoint(10, 10));
    m_pImportantStrip->show();
    m_pImportantStrip->raise();
    m_btnNote.hide();
    m_bStripHidden = false;
    m_bCtrlShown = true;
    toggleControlBar();
}

void ReplayFrameBase::handleIportantImgClick(int index)
{
    const QVector<ImportantTagItem> tags = m_tags.getTagList();
    if (index < 0 || index >= tags.size())
        return;
    // Tag times are seconds; converting to qint64 before the multiply keeps large values from
    // overflowing int, and tag 95 gives 95000 ms.
    qint64 target = qint64(tags.at(index).video_duration) * 1000;
    // The jump flag is set before seeking, and the seek result is kept in m_targetReached.
    m_timeline.setJumpFlag();
    if (m_pPlayer) {
        m_pPlayer->m_seekTarget = target;
        if (QPlayerBase *engine = m_pPlayer->m_curPlayer) {
            int unused = 0;
            qint64 seekTo = target;
            m_pPlayer->m_targetReached = engine->seek(seekTo, unused);
        }
    }
    m_w.timeLabel->setText(Player::formatTime(target, m_variant.primary));
    m_w.seekControl->setValue(static_cast<int>(target));
    if (m_pPlayer)
        m_pPlayer->m_ignorePosition = false;
    m_timeline.resetPlayBackFlags();
    // The page is told the new time right away, and the strip closes with the control bar hidden
    // again.
    sendPlayTime(target);
    m_bStripHidden = true;
    m_pImportantStrip->hide();
    m_btnNote.show();
    m_bCtrlShown = false;
    toggleControlBar();
}

void ReplayFrameBase::handleImtsHideself()
{
    if (!m_pImportantStrip)
        return;
    m_bStripHidden = true;
    m_pImportantStrip->hide();
    m_btnNote.show();
    m_bCtrlShown = false;
    toggleControlBar();
    // -1 keeps no popup open, so every popup closes.
    closePopupsExcept(-1);
    m_bRatePanelOpen = false;
}

void ReplayFrameBase::handleChatImg(QByteArray byNetRes, int iErr, int)
{
    if (iErr != 0)
        return;
    // The viewer may still show items of the old list: they stay owned here.
    m_previewImgs.clear();
    const QJsonObject reply = QJsonDocument::fromJson(byNetRes).object();
    ZLOG << reply;
    QChatImgList list;
    list.AnalyzeJosnToEntity(reply);
    if (list.status_code != 200) {
        ZLOG << "error message:" << list.message;
        return;
    }
    for (const QChatImgRes &record : list.getImgList()) {
        ZLOG << record.message_type;
        // Only records of message_type "2" become picture items; each item is owned by
        // m_ownedPictures.
        if (record.message_type == QLatin1String("2"))
            m_previewImgs.append(newPictureItem(record.message));
    }
}

// The item lives inside a heap-allocated OwnedPicture, so its address stays valid when
// m_ownedPictures grows; the pointer lasts for the frame's life.
PictureItem *ReplayFrameBase::newPictureItem(const QString &url)
{
    auto owned = std::make_unique<OwnedPicture>();
    owned->item.url = url;
    PictureItem *item = &owned->item;
    m_ownedPictures.push_back(std::move(owned));
    return item;
}

void ReplayFrameBase::requestChatPictures()
{
    m_pNetClient->http()->startThread();
    const QUrlQuery lessonQuery = m_pContext->m_lessonInfo->ToLessonQuery();
    // Loaded items and URLs that fail isPictureUrl are skipped; the item's index i goes to
    // pictureQuery along with the URL and lesson query.
    for (int i = 0; i < m_previewImgs.size(); ++i) {
        const PictureItem *item = m_previewImgs.at(i);
        if (item->loaded)
            continue;
        // Pictures come over http(s) only; the lesson's token goes only to
        // the school's own hosts.
        if (!ReplayLogic::isPictureUrl(item->url)) {
            ZLOG << "图片地址无效，不下载：" << item->url;
            continue;
        }
        emit m_pNetClient->http()->SigGet(QString(), item->url, ReplayLogic::pictureQuery(item->url, lessonQuery, i),
                                          NetType::DownloadChatImg);
    }
}

void ReplayFrameBase::handlePreview(QString url)
{
    int index = -1;
    for (int i = 0; i < m_previewImgs.size(); ++i) {
        if (m_previewImgs.at(i)->url == url) {
            index = i;
            break;
        }
    }
    // A known, loaded picture is shown directly. Otherwise an unknown URL is appended, the viewer
    // gets the whole list, and every unloaded item is requested again.
    if (index >= 0 && m_previewImgs.at(index)->loaded) {
        m_pictureViewer.showPixmap(index);
    } else {
        if (index < 0) {
            m_previewImgs.append(newPictureItem(url));
            index = m_previewImgs.size() - 1;
        }
        m_pictureViewer.setPixmapList(m_previewImgs);
        m_pictureViewer.showPixmap(index);
        requestChatPictures();
    }
    m_pictureViewer.show();
}

void ReplayFrameBase::handleChatPicture(QByteArray byNetRes, int iErr, int index)
{
    // Errors and indexes outside the current list are ignored.
    if (iErr != 0 || index < 0 || index >= m_previewImgs.size())
        return;
    PictureItem *item = m_previewImgs.at(index);
    // The owner holding this item is searched for so that the pixmap stored in it, and pointed to
    // by item->picture, lives as long as the item.
    for (const auto &owned : m_ownedPictures) {
        if (&owned->item != item)
            continue;
        owned->pixmap.loadFromData(byNetRes);
        item->picture = &owned->pixmap;
        item->loaded = true;
        break;
    }
    // The viewer refreshes only when it is showing this index.
    if (m_pictureViewer.currentIndex() == index)
        m_pictureViewer.showPixmap(index);
}

void ReplayFrameBase::handleLessonAsset(QJsonValue value)
{
    if (value.isNull() || value.isUndefined())
        return;
    // The value is JSON text; text that is not an object yields an empty object, which is still
    // sent on in compact form.
    const QJsonObject asset = QJsonDocument::fromJson(value.toString().toUtf8()).object();
    ZLOG << "获得分数 Res is :" << asset;
    if (m_pForumView)
        m_pForumView->sendJsonToWeb(QString::fromUtf8(QJsonDocument(asset).toJson(QJsonDocument::Compact)));
}

void ReplayFrameBase::handleRightCtr()
{
    QGridLayout *grid = m_w.mainlayout;
    // m_bRightColumnShown means the column is visible now, so this call hides it. A span of -1
    // makes the left cells reach the grid's last column, covering column 1; when showing, they
    // take column 0 only.
    const bool hide = m_bRightColumnShown;
    const int span = hide ? -1 : 1;
    const struct
    {
        QWidget *widget;
        int row;
        int rowSpan;
        int columnSpan;
        Qt::Alignment alignment;
    } cells[] = {{m_w.mainWidget, 0, -1, span, Qt::Alignment()},
                 {m_w.player, 0, -1, span, Qt::Alignment()},
                 {m_w.topControlWidget, 0, 1, 1, Qt::Alignment()},
                 {m_pImportantStrip, 3, 1, span, Qt::AlignBottom},
                 {m_w.videoContrl, 4, 1, span, Qt::Alignment()},
                 {m_w.audioStreamWidget, 3, 1, span, Qt::Alignment()},
                 {m_pSidePanel, 3, 1, span, Qt::AlignRight | Qt::AlignBottom}};
    // All cells and the right widget are removed before re-adding, so each is placed once with its
    // new span.
    for (const auto &cell : cells)
        grid->removeWidget(cell.widget);
    grid->removeWidget(m_w.rightWidget);
    for (const auto &cell : cells)
        grid->addWidget(cell.widget, cell.row, 0, cell.rowSpan, cell.columnSpan, cell.alignment);
    grid->addWidget(m_w.rightWidget, 0, 1, -1, 1);
    m_w.rightWidget->setHidden(hide);
    m_w.BtnRightCtr->setIcon(QIcon(QThemePath::instance()->resourcePath(
        hide ? QStringLiteral("Expand") : QStringLiteral("shrink"), QStringLiteral("png"))));
    emit HideRightCtrl(!m_w.rightWidget->isHidden(), m_pContext->m_lessonInfo->teach_mode != 1);
    // The flag is flipped after the layout, so the next call does the opposite.
    m_bRightColumnShown = !m_bRightColumnShown;
    fitVideoWidth();
}

void ReplayFrameBase::handleAnswerResult(QJsonValue val)
{
    // The result is only logged.
    ZLOG << "handleAnswerResult" << val;
}

} // namespace zorv
