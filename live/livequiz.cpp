#include "live/livequiz.h"

#include "cefview/qcefwebview.h"
#include "common/qmsginfodlg.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QScreen>
#include <QGridLayout>
#include <QHideEvent>
#include <QIcon>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace zorv {

namespace {
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
const QString kBlankPage = QStringLiteral("about:blank_");
// The standby view's page: blank, asked of no server.
const QString kStandbyPage = QStringLiteral("about:blank");
const QString kTimeKey = QStringLiteral("zotimerv");
// The close button over a courseware page: its size and its distance from
// the window's top right corner.
constexpr int kCloseButtonSize = 32;
constexpr int kCloseButtonMargin = 16;

// {"oper":<oper>,"data":<data>}, compact, with oper first as pages see it.
QString operMessage(const QString &oper, const QJsonValue &data)
{
    const QByteArray operText = QJsonDocument(QJsonArray{oper}).toJson(QJsonDocument::Compact);
    QByteArray dataText;
    if (data.isObject())
        dataText = QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
    else
        dataText = QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
    return QStringLiteral("{\"oper\":") + QString::fromUtf8(operText.chopped(1).mid(1)) + QStringLiteral(",\"data\":")
           + QString::fromUtf8(dataText) + QLatin1Char('}');
}
} // namespace

LiveQuiz::LiveQuiz(QWidget *parent)
    : QDialog(nullptr)
    , m_context(ServerContext::instance())
    , m_listener(JsMessageListenerImpl::instance())
{
    Q_UNUSED(parent)
    ZLOG << "初始化 LiveQuiz";
    setObjectName(QStringLiteral("livequiz"));
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedSize(kDefaultWidth, kDefaultHeight);
    setWindowTitle(QStringLiteral("Vantrel"));
    setWindowIcon(QIcon(QStringLiteral(":/icon/playres/logo.ico")));

    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    // Outside the layout: it lies over the page, at the top right corner.
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("btnCloseCourseware"));
    m_closeButton->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/H5Interaction/img/close.png")));
    m_closeButton->setIconSize(QSize(24, 24));
    m_closeButton->setStyleSheet(QStringLiteral(
        "QPushButton#btnCloseCourseware{background-color:rgba(255,255,255,1);border:none;border-radius:16px;"
        "padding:0px;}"
        "QPushButton#btnCloseCourseware:hover{background-color:rgba(230,230,230,1);}"));
    m_closeButton->hide();
    connect(m_closeButton, &QPushButton::clicked, this, &LiveQuiz::askQuitCourseware);

    m_quitDialog = new QMsgInfoDlg;
    connect(m_quitDialog, &QMsgInfoDlg::SigQuit, this, &LiveQuiz::quitCourseware);

    connect(m_listener, &JsMessageListenerImpl::signalClose, this, &LiveQuiz::webCallClose);
    connect(m_listener, &JsMessageListenerImpl::signalH5Close, this, &LiveQuiz::handleH5Close);
    // "H5-Refresh" changes nothing here.
    connect(m_listener, &JsMessageListenerImpl::signalGetH5Coures, this, &LiveQuiz::handleGetH5Coures);
    ZLOG << "初始化 LiveQuiz 完成。" << "  :Thread Id:" << QThread::currentThreadId();
}

LiveQuiz::~LiveQuiz()
{
    delete m_quitDialog;
    delete m_webView.data();
    delete m_readyView.data();
}

void LiveQuiz::load(const QString &text)
{
    ZLOG << "进入 load :" << text;
    const QString base = m_context->confValue(QStringLiteral("RemoteHost")) + m_context->confValue(QStringLiteral("Quiz"));
    ZLOG << base;
    QString url = ServerContext::appendTimeParam(base, kTimeKey);
    url += QStringLiteral("&is_answered=") + (m_isAnswered ? QLatin1Char('1') : QLatin1Char('0'));
    url += QStringLiteral("&byButton=") + (m_byButton ? QLatin1Char('1') : QLatin1Char('0'));
    setCoursewareShown(false);
    CreateCefView(url);
    ZLOG << " load 完成 ";
}

void LiveQuiz::loadReport(const QString &suffix)
{
    ZLOG << " 进入 loadReport :" << suffix << "  :Thread Id:" << QThread::currentThreadId();
    setWindowFlags(Qt::WindowFlags());
    const QString base = m_context->confValue(QStringLiteral("RemoteHost"))
                         + m_context->confValue(QStringLiteral("lessonReport")) + suffix;
    ZLOG << base;
    setCoursewareShown(false);
    CreateCefView(ServerContext::appendTimeParam(base, kTimeKey));
    ZLOG << " loadReport 完成";
}

void LiveQuiz::handleLoad(const QString &szUrl)
{
    CreateCefView(szUrl + m_context->confValue(QStringLiteral("h5course")));
    setCoursewareShown(true);
}

namespace {
// The browser widget of the view (its page's background is set there).
QWebEnginePage *pageOf(QCefWebView *view)
{
    auto *browser = view && view->implementation()
                        ? qobject_cast<QWebEngineView *>(view->implementation()->browserWidget())
                        : nullptr;
    return browser ? browser->page() : nullptr;
}
} // namespace

void LiveQuiz::standBy(const QSize &size)
{
    if (m_webView || m_readyView || isVisible())
        return;
    m_readyView = new QCefWebView(QString(), this);
    m_layout->addWidget(m_readyView, 0, 0, -1, -1);
    m_closeButton->raise();
    // Nothing of the blank page may show through whatever lies over it.
    if (QWebEnginePage *page = pageOf(m_readyView))
        page->setBackgroundColor(Qt::transparent);
    QPointer<QCefWebView> view = m_readyView;
    // Once the blank page has come up (the view's first frame is on its way),
    // the window goes again; a page taken meanwhile keeps it.
    connect(m_readyView.data(), &QCefWebView::loadFinished, this, [this, view] {
        if (view && view == m_readyView)
            QTimer::singleShot(0, this, [this] {
                if (isStandingBy())
                    hide();
            });
    });
    setFixedSize(size);
    lower();
    show();
    m_readyView->implementation()->navigateToUrl(kStandbyPage);
}

void LiveQuiz::CreateCefView(const QString &url)
{
    ZLOG << "加载路径：" << url;
    if (isStandingBy()) {
        // The first page takes the view made ahead: the window leaves
        // standby, hidden, and lies over its siblings as a window made now would.
        m_webView = m_readyView;
        m_readyView = nullptr;
        hide();
        raise();
        if (QWebEnginePage *page = pageOf(m_webView))
            page->setBackgroundColor(Qt::white);
        connect(m_webView.data(), &QCefWebView::loadFinished, this, [] { ZLOG << "Load over."; });
    }
    if (m_webView) {
        if (m_webView->implementation() && !url.isEmpty())
            m_webView->implementation()->navigateToUrl(url);
        return;
    }
    m_webView = new QCefWebView(url, this);
    m_layout->addWidget(m_webView, 0, 0, -1, -1);
    // The view is made after the button: the button must stay on top of it.
    m_closeButton->raise();
    // Every later page of the reused view is noted once it has loaded.
    connect(m_webView.data(), &QCefWebView::loadFinished, this, [] { ZLOG << "Load over."; });
}

void LiveQuiz::sendJson(const QString &text)
{
    ZLOG << " 进入 sendJson :" << text;
    if (m_webView)
        m_webView->sendJsonToWeb(text);
    ZLOG << " sendJson 完成" << text;
}

void LiveQuiz::sendMessage(const QString &oper, const QJsonValue &data)
{
    if (m_webView)
        m_webView->sendJsonToWeb(operMessage(oper, data));
}

void LiveQuiz::handleSendMsgToWeb(const QString &key, const QJsonObject &value)
{
    sendMessage(key, value);
}

void LiveQuiz::handleQuestionAnswer()
{
    sendMessage(QStringLiteral("question_answered"), QString());
}

void LiveQuiz::handleSetH5Data(const QH5Data &data)
{
    m_h5Data = data;
}

void LiveQuiz::handleGetH5Coures()
{
    if (isStandingBy())
        return;
    ZLOG << "准备发送 h5-course 数据";
    const QString message = operMessage(QStringLiteral("h5-course"), m_h5Data.ToJson());
    ZLOG << "发送 h5-course 数据 : " << message;
    if (m_webView)
        m_webView->sendJsonToWeb(message);
}

void LiveQuiz::sendCloseData(const QH5Data &data)
{
    sendMessage(QStringLiteral("h5-course-end"), data.ToJson());
}

void LiveQuiz::handleResize(int iFlag)
{
    if (iFlag != 0) {
        setFixedSize(kDefaultWidth, kDefaultHeight);
        return;
    }
    // The screen that holds the window (the primary one before it is shown).
    const QRect screen = this->screen()->geometry();
    setFixedWidth(screen.right() - screen.left() + 1);
    setFixedHeight(screen.bottom() - screen.top());
    m_context->m_screenState = ScreenFull;
}

void LiveQuiz::closeWeb()
{
    if (!m_webView)
        return;
    if (m_webView->implementation())
        m_webView->implementation()->navigateToUrl(kBlankPage);
    setCoursewareShown(false);
    hide();
}

void LiveQuiz::webCallClose()
{
    if (isStandingBy())
        return;
    ZLOG << "WEBCALLCLOSE";
    hide();
}

void LiveQuiz::handleH5Close(const QString &text)
{
    if (isStandingBy())
        return;
    ZLOG << text;
    closeWeb();
    emit signalWebClose();
}

void LiveQuiz::reject()
{
    if (m_coursewareShown) {
        askQuitCourseware();
        return;
    }
    QDialog::reject();
}

void LiveQuiz::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeCloseButton();
}

void LiveQuiz::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // The lesson view hides the window directly (an answer sheet, a closed
    // class test, the page's "close"): a question left open would quit,
    // on a later "退出", a page that is no longer there. A window minimised by
    // the window system still holds its courseware; the question stays.
    if (!event->spontaneous() && m_quitDialog->isVisible()) {
        ZLOG << "课件窗口隐藏，关闭退出询问";
        m_quitDialog->reject();
    }
}

void LiveQuiz::setCoursewareShown(bool shown)
{
    m_coursewareShown = shown;
    m_closeButton->setVisible(shown);
    if (shown) {
        placeCloseButton();
        m_closeButton->raise();
    } else if (m_quitDialog->isVisible()) {
        // The courseware went while the pupil was being asked: the question
        // goes with it, without quitting anything.
        m_quitDialog->reject();
    }
}

void LiveQuiz::placeCloseButton()
{
    m_closeButton->move(width() - kCloseButtonMargin - kCloseButtonSize, kCloseButtonMargin);
}

void LiveQuiz::askQuitCourseware()
{
    // One question at a time, and only while a courseware page is on.
    if (!m_coursewareShown || m_quitDialog->isVisible())
        return;
    ZLOG << "询问是否退出课件";
    // The box is a window of its own: it is placed in screen coordinates. The
    // quiz window's geometry is relative to its parent when the lesson view
    // holds it, so its rectangle is taken on the screen.
    const QRect area = isVisible() ? QRect(mapToGlobal(QPoint(0, 0)), size()) : QRect();
    if (area.isValid()) {
        QRect box = m_quitDialog->geometry();
        box.moveCenter(area.center());
        m_quitDialog->move(box.topLeft());
    }
    m_quitDialog->exec();
}

void LiveQuiz::quitCourseware()
{
    ZLOG << "退出课件";
    closeWeb();
    emit signalWebClose();
}

} // namespace zorv
